// A bound on a wait: a call or an answer that never comes ends in its
// caller's failure path instead of holding it for ever.

/** The failure of a bound reached when the caller names none: a time-out ("TimeoutError"). */
const timeoutError = (): DOMException => new DOMException("Délai dépassé", "TimeoutError");

/**
 * Runs `run` with a signal that aborts it after `ms`, and answers what it
 * answers. Past `ms` the answer is the failure `expired()` makes (a
 * time-out unless it says otherwise), with which the signal aborts; what
 * the run answers later is ignored.
 */
export async function withTimeout<T>(
  ms: number,
  run: (signal: AbortSignal) => Promise<T>,
  expired: () => unknown = timeoutError,
): Promise<T> {
  const controller = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const bound = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      const failure = expired();
      controller.abort(failure);
      reject(failure);
    }, ms);
  });
  try {
    return await Promise.race([run(controller.signal), bound]);
  } finally {
    clearTimeout(timer);
  }
}

export const isTimeout = (error: unknown): boolean =>
  typeof error === "object" && error !== null && (error as { name?: unknown }).name === "TimeoutError";
