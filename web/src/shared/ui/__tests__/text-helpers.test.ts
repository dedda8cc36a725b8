import { describe, expect, it } from "vitest";
import { initialsOf } from "../initials";
import { mergeClasses } from "../merge-classes";

describe("initialsOf", () => {
  it.each([
    [["marie", "curie", "m@x.fr"], "MC"],
    [["marie", undefined, "m@x.fr"], "M"],
    [[undefined, "curie", "m@x.fr"], "C"],
    [[undefined, undefined, "zoe@x.fr"], "Z"],
    [["  ", "", " "], "?"],
    [[null, null, null], "?"],
    [["élodie", "ézard", null], "ÉÉ"],
  ] as const)("%j gives %s", (args, expected) => {
    expect(initialsOf(...args)).toBe(expected);
  });
});

describe("mergeClasses", () => {
  it("keeps the caller's class when two paddings conflict", () => {
    expect(mergeClasses("p-4 text-sm", "p-2")).toBe("text-sm p-2");
  });

  it("drops falsy parts and reads conditions from objects and arrays", () => {
    expect(mergeClasses("a", false, null, undefined, ["b", { c: true, d: false }])).toBe("a b c");
  });
});
