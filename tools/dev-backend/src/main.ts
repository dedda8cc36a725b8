// `npm start`: the local backend on localhost:8787, or the port in
// TOLVEK_DEV_BACKEND_PORT (0 picks a free one; the first line of output names it).
import { fileURLToPath } from "node:url";
import { allowedOrigins } from "./cors.ts";
import { startHubPair } from "./hub.ts";
import { DEFAULT_PORT, startDevBackend } from "./server.ts";

function portFromEnv(value: string | undefined, fallback = DEFAULT_PORT): number {
  if (value === undefined || value.trim() === "") return fallback;
  const port = Number(value);
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    throw new Error(`TOLVEK_DEV_BACKEND_PORT invalide : ${value}`);
  }
  return port;
}

try {
  const backend = await startDevBackend({
    port: portFromEnv(process.env.TOLVEK_DEV_BACKEND_PORT),
    signingKey: process.env.TOLVEK_DEV_BACKEND_SIGNING_KEY,
    extraOrigins: process.env.TOLVEK_DEV_BACKEND_ORIGINS,
  });
  console.log(`dev-backend listening on ${backend.url}`);
  const hub = await startHubPair({
    context: backend.context,
    origins: allowedOrigins(process.env.TOLVEK_DEV_BACKEND_ORIGINS),
    hubPort: portFromEnv(process.env.TOLVEK_DEV_HUB_PORT, 5173),
    webAppPort: portFromEnv(process.env.TOLVEK_DEV_WEB_PORT, 5174),
    webDist: process.env.TOLVEK_DEV_WEB_DIST || fileURLToPath(new URL("../../../web/dist", import.meta.url)),
  });
  const stop = () => {
    Promise.all([backend.close(), hub.close()]).then(() => process.exit(0));
  };
  process.once("SIGINT", stop);
  process.once("SIGTERM", stop);
} catch (error) {
  console.error(`dev-backend: ${error instanceof Error ? error.message : String(error)}`);
  process.exit(1);
}
