import { readItem, removeItem, writeItem } from "../storage/web-storage";

export const AUTH_RETURN_TO_KEY = "tolvek.authReturnTo";
/** Only a path of this application: never another origin, a scheme or "//host". */
export const AUTH_RETURN_PATH_PATTERN = /^\/(?!\/)[A-Za-z0-9/_-]*$/;

export function rememberAuthReturnTo(path: string): void {
  if (AUTH_RETURN_PATH_PATTERN.test(path)) writeItem(AUTH_RETURN_TO_KEY, path, "session");
}

export function consumeAuthReturnTo(fallback = "/"): string {
  const path = readItem(AUTH_RETURN_TO_KEY, "session");
  removeItem(AUTH_RETURN_TO_KEY, "session");
  return path !== null && AUTH_RETURN_PATH_PATTERN.test(path) ? path : fallback;
}
