import { toast } from "@/shared/ui";

/** Runs a page action and tells the user how it went; answers the action's result or throws its failure. */
export async function withToasts<T>(action: () => Promise<T>, success: { title: string; description: string }, failure: string): Promise<T> {
  try {
    const result = await action();
    toast(success);
    return result;
  } catch (error) {
    toast({ title: "Erreur", description: error instanceof Error && error.message ? error.message : failure, variant: "destructive" });
    throw error;
  }
}

export const byLocaleName = <T extends { name: string }>(a: T, b: T) => a.name.localeCompare(b.name);
