// Per-backend memory of an area of the contract, forgotten with the store on
// `/__dev/reset`. Each backend instance (each test file) has its own.
import type { BackendContext } from "../context.ts";
import type { Store } from "../store.ts";

export function areaState<T>(make: () => T): (context: BackendContext) => T {
  const states = new WeakMap<Store, { value: T }>();
  return ({ store }) => {
    let held = states.get(store);
    if (!held) {
      const fresh = { value: make() };
      store.onReset(() => {
        fresh.value = make();
      });
      states.set(store, fresh);
      held = fresh;
    }
    return held.value;
  };
}
