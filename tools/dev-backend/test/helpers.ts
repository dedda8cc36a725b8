// A backend on a free port per test file, and a small JSON client for it.
import { after, before } from "node:test";
import { startDevBackend, type DevBackend, type DevBackendOptions } from "../src/server.ts";

export interface Answer {
  status: number;
  headers: Headers;
  body: any;
}

export interface Client {
  backend: () => DevBackend;
  call(method: string, path: string, init?: { body?: unknown; headers?: Record<string, string> }): Promise<Answer>;
  createUser(fields?: Record<string, unknown>): Promise<any>;
  mintTokens(fields: Record<string, unknown>): Promise<{ access_token: string; refresh_token: string }>;
}

export function useBackend(options: DevBackendOptions = {}): Client {
  let backend: DevBackend | undefined;
  before(async () => {
    backend = await startDevBackend({ port: 0, ...options });
  });
  after(async () => {
    await backend?.close();
  });

  const call: Client["call"] = async (method, path, init = {}) => {
    const headers: Record<string, string> = { ...init.headers };
    if (init.body !== undefined) headers["content-type"] = "application/json";
    const response = await fetch(`${backend!.url}${path}`, {
      method,
      headers,
      body: init.body === undefined ? undefined : JSON.stringify(init.body),
    });
    const text = await response.text();
    return { status: response.status, headers: response.headers, body: text ? JSON.parse(text) : undefined };
  };

  let serial = 0;
  return {
    backend: () => backend!,
    call,
    async createUser(fields = {}) {
      serial += 1;
      const answer = await call("POST", "/__dev/users", { body: { email: `medecin${serial}@exemple.fr`, ...fields } });
      if (answer.status !== 201) throw new Error(`createUser: ${answer.status}`);
      return answer.body;
    },
    async mintTokens(fields) {
      const answer = await call("POST", "/__dev/tokens", { body: fields });
      if (answer.status !== 201) throw new Error(`mintTokens: ${answer.status}`);
      return answer.body;
    },
  };
}

export function claimsOf(token: string): Record<string, any> {
  return JSON.parse(Buffer.from(token.split(".")[1]!, "base64url").toString("utf8"));
}

export function bearer(token: string): Record<string, string> {
  return { authorization: `Bearer ${token}` };
}
