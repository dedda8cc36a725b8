// A set of listeners that one failing listener cannot break for the others.

export interface Listeners<T extends unknown[]> {
  /** Answers the unsubscribe function. */
  add(listener: (...args: T) => void): () => void;
  emit(...args: T): void;
}

export function createListeners<T extends unknown[]>(tag: string): Listeners<T> {
  const listeners = new Set<(...args: T) => void>();
  return {
    add(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    emit(...args) {
      for (const listener of [...listeners]) {
        try {
          listener(...args);
        } catch (error) {
          console.warn(`${tag} écouteur en erreur`, error);
        }
      }
    },
  };
}
