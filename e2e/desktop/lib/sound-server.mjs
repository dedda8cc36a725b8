// What the sound server says of the application's streams.
import { execFile } from "node:child_process";
import { promisify } from "node:util";

/** How many record streams the process `pid` has open in the sound server now. */
export async function recordStreamsOf(pid) {
  const { stdout } = await promisify(execFile)("pactl", ["list", "source-outputs"]);
  return stdout
    .split(/^Source Output #/m)
    .slice(1)
    .filter((block) => block.includes(`application.process.id = "${pid}"`)).length;
}
