// The start of a benchmark that drives the application into the small GTK
// program: both built and the local backend answering, else it ends here
// (skipped when a program is absent, failed when the backend is silent).
import { existsSync } from "node:fs";
import { APP_BINARY } from "../../desktop/lib/process.mjs";
import { backendAnswers } from "../../desktop/lib/backend.mjs";
import { TEXT_TARGET } from "../../desktop/lib/dictation-road.mjs";

export async function requireTargetRoad() {
  for (const [what, file] of [
    ["application", APP_BINARY],
    ["text-target", TEXT_TARGET],
  ]) {
    if (!existsSync(file)) {
      console.log(`absent : ${what} ${file} (ignoré)`);
      process.exit(0);
    }
  }
  if (!(await backendAnswers())) {
    console.error("le serveur local ne répond pas");
    process.exit(1);
  }
}
