// The session's Secret Service, where the application keeps its tokens.
import { gdbusCall } from "./dbus.mjs";

const SERVICE = "org.freedesktop.secrets";
const TOKEN_SCHEMA = "com.velkaro.tolvek.Tokens";

// Object paths of the application's token items, unlocked and locked alike.
export async function tokenItems() {
  const out = await gdbusCall(
    SERVICE,
    "/org/freedesktop/secrets",
    "org.freedesktop.Secret.Service.SearchItems",
    `{'xdg:schema': '${TOKEN_SCHEMA}'}`,
  );
  return [...out.matchAll(/objectpath '([^']+)'/g)].map((match) => match[1]);
}

// Forgets the tokens a previous run left, so that the application starts signed out.
export async function clearTokenItems() {
  for (const item of await tokenItems()) {
    await gdbusCall(SERVICE, item, "org.freedesktop.Secret.Item.Delete");
  }
}
