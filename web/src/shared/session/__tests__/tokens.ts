// Access tokens for tests: the web side never checks signatures, so a JWT
// shape with the wanted claims is all it needs.

const encode = (value: unknown) => btoa(JSON.stringify(value)).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");

export function makeToken(claims: Record<string, unknown>): string {
  return `${encode({ alg: "HS256", typ: "JWT" })}.${encode(claims)}.signature`;
}

/** A token of user `uid` expiring `secondsFromNow` from now. */
export function userToken(uid: string, secondsFromNow = 3600, extra: Record<string, unknown> = {}): string {
  return makeToken({
    uid,
    sub: `${uid}@exemple.fr`,
    pid: `pro-${uid}`,
    scope: "tolvek",
    exp: Math.floor(Date.now() / 1000) + secondsFromNow,
    ...extra,
  });
}
