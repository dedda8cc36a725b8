// The one-shot waits of the recognition client. Everything runs on the page's
// event loop: frame handlers and timers settle these promises, and a second
// settle is a no-op, so a late answer can never undo an earlier outcome.

export class Deferred<T> {
  readonly promise: Promise<T>;
  resolve!: (value: T) => void;
  reject!: (error: unknown) => void;
  settled = false;

  constructor() {
    this.promise = new Promise<T>((resolve, reject) => {
      this.resolve = (value) => {
        if (this.settled) return;
        this.settled = true;
        resolve(value);
      };
      this.reject = (error) => {
        if (this.settled) return;
        this.settled = true;
        reject(error);
      };
    });
    // A wait nobody awaits any more must not surface as an unhandled rejection.
    this.promise.catch(() => undefined);
  }
}

export const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export const asError = (error: unknown) => (error instanceof Error ? error : new Error(String(error)));
