// What every route handler receives besides its request.
import type { Store } from "./store.ts";
import type { TokenSigner } from "./tokens.ts";

export interface BackendContext {
  store: Store;
  signer: TokenSigner;
  /** Lifetime of access tokens issued by refresh, connect and rescope. */
  accessTokenTtlSeconds: number;
  now(): number;
}
