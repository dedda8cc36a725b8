// The formatting toolbar of the document editor. Its buttons never take the
// focus from the text: the caret stays where the user was typing.
import type { ChainedCommands, Editor } from "@tiptap/core";
import { useEditorState } from "@tiptap/react";
import { Fragment } from "react";
import { Icon, mergeClasses } from "@/shared/ui";

interface ToolbarAction {
  label: string;
  icon: string;
  run: (chain: ChainedCommands) => ChainedCommands;
  /** The mark or node whose presence at the selection shows the button pressed. */
  active?: string;
  /** Which availability disables the button. */
  needs?: "undo" | "redo";
  /** The action starts a new group, after a separator. */
  group?: boolean;
  inCompact: boolean;
}

const ACTIONS: ToolbarAction[] = [
  { label: "Gras", icon: "fa-solid fa-bold", run: (c) => c.toggleBold(), active: "bold", inCompact: true },
  { label: "Italique", icon: "fa-solid fa-italic", run: (c) => c.toggleItalic(), active: "italic", inCompact: false },
  { label: "Souligné", icon: "fa-solid fa-underline", run: (c) => c.toggleUnderline(), active: "underline", inCompact: false },
  {
    label: "Liste à puces",
    icon: "fa-solid fa-list-ul",
    run: (c) => c.toggleBulletList(),
    active: "bulletList",
    group: true,
    inCompact: true,
  },
  { label: "Liste numérotée", icon: "fa-solid fa-list-ol", run: (c) => c.toggleOrderedList(), active: "orderedList", inCompact: true },
  { label: "Annuler", icon: "fa-solid fa-rotate-left", run: (c) => c.undo(), needs: "undo", group: true, inCompact: true },
  { label: "Rétablir", icon: "fa-solid fa-rotate-right", run: (c) => c.redo(), needs: "redo", inCompact: true },
];

type ToolbarState = Record<string, boolean>;

function readState(editor: Editor | null): ToolbarState {
  const state: ToolbarState = {};
  if (!editor) return state;
  for (const action of ACTIONS) {
    if (action.active) state[action.active] = editor.isActive(action.active);
  }
  state.undo = editor.can().undo();
  state.redo = editor.can().redo();
  return state;
}

export interface DocumentEditorToolbarProps {
  editor: Editor | null;
  compact?: boolean;
  className?: string;
}

export function DocumentEditorToolbar({ editor, compact = false, className }: DocumentEditorToolbarProps) {
  const state = useEditorState({ editor, selector: ({ editor: current }) => readState(current) }) ?? {};
  const actions = ACTIONS.filter((action) => !compact || action.inCompact);
  return (
    <div
      role="toolbar"
      aria-label="Mise en forme"
      className={mergeClasses("flex flex-wrap items-center gap-0.5 border-b border-border px-2 py-1", className)}
    >
      {actions.map((action, index) => {
        const pressed = action.active ? state[action.active] === true : undefined;
        const disabled = !editor || (action.needs !== undefined && state[action.needs] !== true);
        return (
          <Fragment key={action.label}>
            {!compact && action.group && index > 0 && (
              <span role="separator" aria-orientation="vertical" className="mx-1 h-5 w-px bg-border" />
            )}
            <button
              type="button"
              title={action.label}
              aria-label={action.label}
              aria-pressed={pressed}
              disabled={disabled}
              data-active={pressed ? "true" : undefined}
              className={mergeClasses(
                "inline-flex h-8 w-8 items-center justify-center rounded-md text-muted-foreground transition-colors hover:bg-muted hover:text-foreground disabled:pointer-events-none disabled:opacity-40",
                pressed && "bg-secondary text-foreground",
              )}
              onMouseDown={(event) => event.preventDefault()}
              onClick={() => editor && action.run(editor.chain().focus()).run()}
            >
              <Icon icon={action.icon} />
            </button>
          </Fragment>
        );
      })}
    </div>
  );
}
