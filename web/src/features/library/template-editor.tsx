// The outline editor of a template: headings, alignment, lists and quotes,
// Markdown read from pasted text, and the variables ({…}) and instructions
// ([…]) of the outline highlighted where they are typed.
import { Extension, type Editor } from "@tiptap/core";
import { TextAlign } from "@tiptap/extension-text-align";
import { Placeholder } from "@tiptap/extensions";
import { Markdown } from "@tiptap/markdown";
import { Plugin, PluginKey } from "@tiptap/pm/state";
import { Decoration, DecorationSet } from "@tiptap/pm/view";
import { Slice, type Node as ProseMirrorNode } from "@tiptap/pm/model";
import { EditorContent, useEditor, useEditorState } from "@tiptap/react";
import { StarterKit } from "@tiptap/starter-kit";
import { Fragment, useEffect, useRef } from "react";
import { pastedTextDocument, sanitizeEditorHtml } from "@/features/editor";
import { Icon, mergeClasses } from "@/shared/ui";

export const TEMPLATE_EDITOR_PLACEHOLDER = "Rédigez la trame du modèle…";

const GROUPS: Array<{ pattern: RegExp; className: string }> = [
  { pattern: /\{[^{}]*\}/g, className: "template-variable" },
  { pattern: /\[[^[\]]*\]/g, className: "template-instruction" },
];

/** The ranges to highlight in a document: brace and bracket groups without nesting, per text node. */
export function variableRanges(doc: ProseMirrorNode): Array<{ from: number; to: number; className: string }> {
  const ranges: Array<{ from: number; to: number; className: string }> = [];
  doc.descendants((node, position) => {
    if (!node.isText || !node.text) return;
    for (const { pattern, className } of GROUPS) {
      for (const match of node.text.matchAll(pattern)) {
        const from = position + (match.index ?? 0);
        ranges.push({ from, to: from + match[0].length, className });
      }
    }
  });
  return ranges;
}

const highlightKey = new PluginKey("variableHighlight");

export const variableHighlight = Extension.create({
  name: "variableHighlight",
  addProseMirrorPlugins() {
    return [
      new Plugin({
        key: highlightKey,
        props: {
          decorations: (state) =>
            DecorationSet.create(
              state.doc,
              variableRanges(state.doc).map(({ from, to, className }) => Decoration.inline(from, to, { class: className })),
            ),
        },
      }),
    ];
  },
});

interface ToolbarAction {
  label: string;
  icon: string;
  badge?: string;
  run(editor: Editor): void;
  active(editor: Editor): boolean;
}

const ACTION_GROUPS: ToolbarAction[][] = [
  [
    { label: "Gras", icon: "fa-solid fa-bold", run: (e) => e.chain().focus().toggleBold().run(), active: (e) => e.isActive("bold") },
    {
      label: "Italique",
      icon: "fa-solid fa-italic",
      run: (e) => e.chain().focus().toggleItalic().run(),
      active: (e) => e.isActive("italic"),
    },
    {
      label: "Souligné",
      icon: "fa-solid fa-underline",
      run: (e) => e.chain().focus().toggleUnderline().run(),
      active: (e) => e.isActive("underline"),
    },
  ],
  ([1, 2, 3] as const).map((level) => ({
    label: `Titre ${level}`,
    icon: "fa-solid fa-heading",
    badge: String(level),
    run: (e: Editor) => e.chain().focus().toggleHeading({ level }).run(),
    active: (e: Editor) => e.isActive("heading", { level }),
  })),
  [
    {
      label: "Liste à puces",
      icon: "fa-solid fa-list-ul",
      run: (e) => e.chain().focus().toggleBulletList().run(),
      active: (e) => e.isActive("bulletList"),
    },
    {
      label: "Liste numérotée",
      icon: "fa-solid fa-list-ol",
      run: (e) => e.chain().focus().toggleOrderedList().run(),
      active: (e) => e.isActive("orderedList"),
    },
    {
      label: "Citation",
      icon: "fa-solid fa-quote-left",
      run: (e) => e.chain().focus().toggleBlockquote().run(),
      active: (e) => e.isActive("blockquote"),
    },
  ],
  (
    [
      ["Aligner à gauche", "left", "fa-solid fa-align-left"],
      ["Centrer", "center", "fa-solid fa-align-center"],
      ["Aligner à droite", "right", "fa-solid fa-align-right"],
    ] as const
  ).map(([label, alignment, icon]) => ({
    label,
    icon,
    run: (e: Editor) => e.chain().focus().setTextAlign(alignment).run(),
    active: (e: Editor) => e.isActive({ textAlign: alignment }),
  })),
];

export interface TemplateEditorProps {
  initialHtml: string;
  onChange?(html: string, plainText: string): void;
  placeholder?: string;
  className?: string;
}

export function TemplateEditor({ initialHtml, onChange, placeholder = TEMPLATE_EDITOR_PLACEHOLDER, className }: TemplateEditorProps) {
  const onChangeRef = useRef(onChange);
  useEffect(() => {
    onChangeRef.current = onChange;
  }, [onChange]);
  const initialRef = useRef(initialHtml);
  const placeholderRef = useRef(placeholder);
  const editorRef = useRef<Editor | null>(null);

  const editor = useEditor(
    {
      extensions: [
        StarterKit.configure({ strike: false, code: false, codeBlock: false, heading: { levels: [1, 2, 3] }, link: false }),
        TextAlign.configure({ types: ["heading", "paragraph"], alignments: ["left", "center", "right"] }),
        Placeholder.configure({ placeholder: () => placeholderRef.current }),
        Markdown,
        variableHighlight,
      ],
      content: sanitizeEditorHtml(initialRef.current),
      shouldRerenderOnTransaction: false,
      editorProps: {
        attributes: { class: "template-editor-content min-h-40 px-3 py-2 outline-none prose prose-sm max-w-none" },
        transformPastedHTML: sanitizeEditorHtml,
        // Pasted text is read as Markdown when only markup would be lost; shift-paste keeps it as it is.
        clipboardTextParser: (text, _context, plain) => {
          const current = editorRef.current;
          if (plain || !current) return null as unknown as Slice;
          return Slice.maxOpen(pastedTextDocument(current, text).content);
        },
      },
      onUpdate: ({ editor: changed }) => onChangeRef.current?.(changed.getHTML(), changed.getText({ blockSeparator: "\n" })),
    },
    [],
  );

  useEffect(() => {
    editorRef.current = editor;
  }, [editor]);

  const active = useEditorState({
    editor,
    selector: ({ editor: current }) =>
      current ? ACTION_GROUPS.flat().map((action) => action.active(current)) : ACTION_GROUPS.flat().map(() => false),
  });

  let index = 0;
  return (
    <div className={mergeClasses("rounded-md border border-border", className)}>
      <div role="toolbar" aria-label="Mise en forme" className="flex flex-wrap items-center gap-0.5 border-b border-border px-2 py-1">
        {ACTION_GROUPS.map((group, groupIndex) => (
          <Fragment key={groupIndex}>
            {groupIndex > 0 && <span role="separator" aria-orientation="vertical" className="mx-1 h-5 w-px bg-border" />}
            {group.map((action) => {
              const pressed = active?.[index++] === true;
              return (
                <button
                  key={action.label}
                  type="button"
                  title={action.label}
                  aria-label={action.label}
                  aria-pressed={pressed}
                  disabled={!editor}
                  className={mergeClasses(
                    "relative inline-flex h-8 w-8 items-center justify-center rounded-md text-muted-foreground hover:bg-muted hover:text-foreground",
                    pressed && "bg-secondary text-foreground",
                  )}
                  onMouseDown={(event) => event.preventDefault()}
                  onClick={() => editor && action.run(editor)}
                >
                  <Icon icon={action.icon} />
                  {action.badge ? <span className="absolute bottom-0.5 right-0.5 text-[9px] font-semibold">{action.badge}</span> : null}
                </button>
              );
            })}
          </Fragment>
        ))}
      </div>
      <EditorContent editor={editor} />
    </div>
  );
}
