// The error codes of the host's answers ("CODE" or "CODE: detail", the
// detail being the system's or a library's own words, never shown) and the
// French text the bridge contract gives each.
import { HOST_ERROR_TEXTS, type HostErrorCode } from "./contract";

export const HOST_ERROR_CODES = Object.keys(HOST_ERROR_TEXTS) as HostErrorCode[];

function messageOf(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return "";
}

/** Whether a host answer or report carries the code (anywhere: a page may wrap it in its own message). */
export function hasHostErrorCode(error: unknown, code: HostErrorCode): boolean {
  return messageOf(error).includes(code);
}

const isHostErrorCode = (text: string): text is HostErrorCode => Object.hasOwn(HOST_ERROR_TEXTS, text);

/** The code a host failure begins with, or null for a failure that is not the host's. */
export function hostErrorCode(error: unknown): HostErrorCode | null {
  const lead = messageOf(error).split(":", 1)[0].trim();
  return isHostErrorCode(lead) ? lead : null;
}

/** In a chain "CODE: CODE: detail", the code nearest the cause: it says best what the user can do. */
function causeCode(error: unknown): HostErrorCode | null {
  let found: HostErrorCode | null = null;
  for (const part of messageOf(error).split(":")) {
    const text = part.trim();
    if (!isHostErrorCode(text)) break;
    found = text;
  }
  return found;
}

/** The French text for a host failure; `fallback` for any failure whose code the contract does not know. */
export function hostErrorText(error: unknown, fallback: string): string {
  const code = causeCode(error);
  return code ? HOST_ERROR_TEXTS[code] : fallback;
}
