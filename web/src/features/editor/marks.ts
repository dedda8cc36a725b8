// The editor's own marks: highlighted text, the live partial transcript and
// the two marks of a proposed change. None of the last three grows when the
// user types at its edge, so a word typed next to a proposal or a partial is
// ordinary text.
import { Mark } from "@tiptap/core";

declare module "@tiptap/core" {
  interface Commands<ReturnType> {
    highlight: {
      toggleHighlight: () => ReturnType;
    };
  }
}

export const LIVE_PARTIAL_CLASS = "live-partial";
export const LIVE_PARTIAL_TEST_ID = "dictation-transcript-partial";
export const HIGHLIGHT_CLASS = "tolvek-highlight";

export const Highlight = Mark.create({
  name: "highlight",
  parseHTML() {
    return [{ tag: "mark" }];
  },
  renderHTML() {
    return ["mark", { class: HIGHLIGHT_CLASS }, 0];
  },
  addCommands() {
    return {
      toggleHighlight:
        () =>
        ({ commands }) =>
          commands.toggleMark(this.name),
    };
  },
});

export const LivePartial = Mark.create({
  name: "livePartial",
  inclusive: false,
  excludes: "_",
  parseHTML() {
    return [{ tag: `span.${LIVE_PARTIAL_CLASS}` }];
  },
  renderHTML() {
    return ["span", { class: LIVE_PARTIAL_CLASS, "data-testid": LIVE_PARTIAL_TEST_ID }, 0];
  },
});

/** A proposed change: read from any element of its tag, written with the class and test id the page looks for. */
function diffMark(name: string, tag: "del" | "ins", className: string, testId: string, other: string) {
  return Mark.create({
    name,
    inclusive: false,
    excludes: `${other} livePartial`,
    parseHTML() {
      return [{ tag }];
    },
    renderHTML() {
      return [tag, { class: className, "data-testid": testId }, 0];
    },
  });
}

export const DiffDel = diffMark("diffDel", "del", "diff-del", "overlay-diff-removed", "diffIns");
export const DiffIns = diffMark("diffIns", "ins", "diff-ins", "overlay-diff-added", "diffDel");
