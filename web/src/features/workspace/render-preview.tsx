import { Icon, mergeClasses } from "@/shared/ui";

export interface RenderPreviewProps {
  input: string;
  caption: string;
  output: string;
  className?: string;
}

/** What a mode does with what is said: the words spoken, then the text written. */
export function RenderPreview({ input, caption, output, className }: RenderPreviewProps) {
  return (
    <div data-testid="render-preview" className={mergeClasses("flex flex-col gap-1 rounded-xl bg-muted/60 px-3 text-sm", className)}>
      <p className="text-xs font-medium uppercase tracking-wide text-muted-foreground">Aperçu du rendu</p>
      <p className="italic text-muted-foreground">{input}</p>
      <p className="flex items-center gap-1 text-xs text-muted-foreground">
        <Icon icon="fa-solid fa-arrow-down" />
        {caption}
      </p>
      <p className="font-medium">{output}</p>
    </div>
  );
}
