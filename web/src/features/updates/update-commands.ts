import { isDesktopApp } from "@/shared/session";

export interface UpdateInfo {
  version: string;
  date: string | null;
  body: string;
}

export type ProgressReport = (downloaded: number, total: number | null) => void;

// The shell's modules load only in the desktop application: browsers never need them.
const shell = () => import("@/shared/shell");

/** The newer version of the update feed, or null (also outside the desktop application). */
export async function checkForUpdate(): Promise<UpdateInfo | null> {
  if (!isDesktopApp()) return null;
  const update = await (await shell()).checkForShellUpdate();
  if (!update?.available) return null;
  return { version: update.version, date: update.date, body: update.body };
}

/**
 * Looks the update up again and installs it, reporting the bytes received so
 * far. Answers whether anything was installed: the feed may have nothing
 * newer any more by the time the user asks.
 */
export async function downloadAndInstallUpdate(onProgress: ProgressReport): Promise<boolean> {
  if (!isDesktopApp()) return false;
  const update = await (await shell()).checkForShellUpdate();
  if (!update?.available) return false;
  let downloaded = 0;
  let total: number | null = null;
  await update.downloadAndInstall((event) => {
    if (event.event === "Started") total = event.data.contentLength ?? null;
    else if (event.event === "Progress") {
      downloaded += event.data.chunkLength;
      onProgress(downloaded, total);
    }
  });
  return true;
}

export async function relaunchApp(): Promise<void> {
  if (!isDesktopApp()) return;
  await (await shell()).relaunch();
}
