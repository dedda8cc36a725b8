import { errorTextForUser } from "@/shared/session";
import { withToasts as toastOutcome } from "@/shared/ui";

/** Runs a page action and tells the user how it went; answers the action's result or throws its failure. */
export const withToasts = <T>(action: () => Promise<T>, success: { title: string; description: string }, failure: string): Promise<T> =>
  toastOutcome(action, success, (error) => errorTextForUser(error, failure));

export const byLocaleName = <T extends { name: string }>(a: T, b: T) => a.name.localeCompare(b.name);
