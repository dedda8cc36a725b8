import { describe, expect, it } from "vitest";
import { REDACTED_MESSAGE, collectErrorMessages, redactErrorStack } from "../redact-error";

function withStack(error: Error, stack: string): Error {
  error.stack = stack;
  return error;
}

function chain(messages: string[]): Error {
  let cause: Error | undefined;
  for (const message of [...messages].reverse()) cause = new Error(message, cause ? { cause } : undefined);
  return cause!;
}

describe("redactErrorStack", () => {
  it("removes a message that is contained in its cause's longer message, leaving no fragment", () => {
    const cause = new Error("Patient Jean Dupont introuvable");
    const error = withStack(
      new Error("Jean Dupont", { cause }),
      "Error: Jean Dupont\n  at a (x.js:1)\nCaused by: Patient Jean Dupont introuvable",
    );
    const stack = redactErrorStack(error)!;
    expect(stack).toContain(REDACTED_MESSAGE);
    expect(stack).not.toMatch(/Jean|Dupont|Patient|introuvable/);
  });

  it("redacts only the first five messages of a chain of six causes", () => {
    const messages = ["m-zero", "m-one", "m-two", "m-three", "m-four", "m-five", "m-six"];
    const error = chain(messages);
    error.stack = messages.join("\n");
    const lines = redactErrorStack(error)!.split("\n");
    expect(lines.slice(0, 5)).toEqual(Array(5).fill(REDACTED_MESSAGE));
    expect(lines.slice(5)).toEqual(["m-five", "m-six"]);
  });

  it("stops at the first link that is not an error and skips empty messages", () => {
    const error = new Error("outer", { cause: { message: "not an error" } });
    expect(collectErrorMessages(error)).toEqual(["outer"]);
    expect(collectErrorMessages(new Error("", { cause: new Error("inner") }))).toEqual(["inner"]);
  });

  it("answers nothing for an error without a stack or for a non-error", () => {
    const error = new Error("x");
    error.stack = undefined;
    expect(redactErrorStack(error)).toBeUndefined();
    expect(redactErrorStack("boom")).toBeUndefined();
  });
});
