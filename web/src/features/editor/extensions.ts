// What the document editor is made of: the framework's standard nodes and
// marks without strikethrough, alignment, text style, Markdown, and the
// editor's own marks.
import type { AnyExtension } from "@tiptap/core";
import { TextAlign } from "@tiptap/extension-text-align";
import { Color, FontFamily, FontSize, TextStyle } from "@tiptap/extension-text-style";
import { Placeholder } from "@tiptap/extensions";
import { Markdown } from "@tiptap/markdown";
import { StarterKit } from "@tiptap/starter-kit";
import { DiffDel, DiffIns, Highlight, LivePartial } from "./marks";

export const DEFAULT_PLACEHOLDER = "Commencez à écrire, ou dictez…";
export const COMPACT_PLACEHOLDER = "Écrivez ou dictez…";

export function editorPlaceholder(placeholder: string | undefined, compact: boolean): string {
  if (placeholder) return placeholder;
  return compact ? COMPACT_PLACEHOLDER : DEFAULT_PLACEHOLDER;
}

export function documentEditorExtensions(placeholder: () => string): AnyExtension[] {
  return [
    StarterKit.configure({
      strike: false,
      heading: { levels: [1, 2, 3] },
      // The document ends where its author ended it: no empty paragraph is
      // added after a final list or heading, which would also change the
      // HTML that a cancelled proposal must give back.
      trailingNode: false,
      link: {
        autolink: true,
        linkOnPaste: true,
        HTMLAttributes: { target: "_blank", rel: "noopener noreferrer nofollow" },
      },
    }),
    Placeholder.configure({ placeholder }),
    TextAlign.configure({ types: ["heading", "paragraph"], alignments: ["left", "center", "right", "justify"] }),
    TextStyle,
    Color,
    FontFamily,
    FontSize,
    Markdown,
    Highlight,
    LivePartial,
    DiffDel,
    DiffIns,
  ];
}
