import { act, render, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { TemplateEditor } from "../template-editor";

describe("TemplateEditor", () => {
  it("marks brace groups as variables and bracket groups as instructions, never nested ones", async () => {
    const { container } = render(<TemplateEditor initialHtml="<p>Âge {age} ans, {a{b}c} [préciser] [x[y]z]</p>" />);
    await waitFor(() => expect(container.querySelector(".template-editor-content")).not.toBeNull());
    const texts = (selector: string) => [...container.querySelectorAll(selector)].map((node) => node.textContent);
    expect(texts(".template-variable")).toEqual(["{age}", "{b}"]);
    expect(texts(".template-instruction")).toEqual(["[préciser]", "[y]"]);
    expect(container.querySelectorAll('[role="toolbar"] button')).toHaveLength(12);
  });

  it.each(["Voir `{age}` ci-dessous", "```\nTA {ta}\n```"])(
    "keeps every character of pasted text the outline cannot format: %s",
    async (text) => {
      const { container } = render(<TemplateEditor initialHtml="<p></p>" />);
      await waitFor(() => expect(container.querySelector(".template-editor-content")).not.toBeNull());
      const body = container.querySelector<HTMLElement>(".template-editor-content")!;
      const event = new Event("paste", { bubbles: true, cancelable: true });
      Object.defineProperty(event, "clipboardData", {
        value: { types: ["text/plain"], getData: (type: string) => (type === "text/plain" ? text : "") },
      });
      act(() => void body.dispatchEvent(event));
      expect(body.innerText ?? body.textContent).toContain(text.split("\n").join(""));
    },
  );
});
