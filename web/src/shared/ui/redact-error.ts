export const REDACTED_MESSAGE = "[message omis]";

// The error and four causes: a longer chain is almost always a cycle or noise.
const MAX_ERRORS_WALKED = 5;

/** Non-empty messages of the error and its causes, longest first. */
export function collectErrorMessages(error: unknown): string[] {
  const messages: string[] = [];
  let current: unknown = error;
  for (let walked = 0; walked < MAX_ERRORS_WALKED && current instanceof Error; walked += 1) {
    if (current.message) messages.push(current.message);
    current = current.cause;
  }
  return messages.sort((a, b) => b.length - a.length);
}

/**
 * The error's stack with every message of its cause chain blanked out. Messages
 * may hold dictated text or a patient's name; the stack frames alone say where it broke.
 * Longest first, so a message that contains a shorter one vanishes whole.
 */
export function redactErrorStack(error: unknown): string | undefined {
  if (!(error instanceof Error) || typeof error.stack !== "string") return undefined;
  let stack = error.stack;
  for (const message of collectErrorMessages(error)) {
    stack = stack.split(message).join(REDACTED_MESSAGE);
  }
  return stack;
}
