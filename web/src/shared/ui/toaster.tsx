import * as ToastPrimitive from "@radix-ui/react-toast";
import { Icon } from "./icon";
import { mergeClasses } from "./merge-classes";
import { toastDuration, toastStore, type ToastEntry } from "./toast-store";

function ToastItem({ entry }: { entry: ToastEntry }) {
  const removeToast = toastStore((s) => s.removeToast);
  const destructive = entry.variant === "destructive";
  return (
    <ToastPrimitive.Root
      data-testid="toast"
      duration={toastDuration(entry)}
      onOpenChange={(open) => {
        if (!open) removeToast(entry.id);
      }}
      className={mergeClasses(
        "group pointer-events-auto relative flex w-full items-start gap-3 overflow-hidden rounded-xl border p-4 pr-8 shadow-lg",
        "data-[swipe=move]:translate-x-[var(--radix-toast-swipe-move-x)] data-[swipe=cancel]:translate-x-0 data-[swipe=end]:animate-toast-swipe-out data-[state=open]:animate-toast-in",
        destructive ? "border-destructive bg-destructive text-destructive-foreground" : "border-border bg-card text-card-foreground",
      )}
    >
      <div className="grid flex-1 gap-1">
        {entry.title ? (
          <ToastPrimitive.Title data-testid="toast-title" className="text-sm font-semibold">
            {entry.title}
          </ToastPrimitive.Title>
        ) : null}
        {entry.description ? (
          <ToastPrimitive.Description data-testid="toast-description" className="text-sm opacity-90">
            {entry.description}
          </ToastPrimitive.Description>
        ) : null}
      </div>
      {entry.action ? (
        <ToastPrimitive.Action
          data-testid="toast-action"
          altText={entry.action.label}
          onClick={entry.action.onClick}
          className={mergeClasses(
            "inline-flex h-8 shrink-0 items-center rounded-md border px-3 text-sm font-medium transition-colors",
            destructive ? "border-white/40 hover:bg-white/10" : "border-border hover:bg-muted",
          )}
        >
          {entry.action.label}
        </ToastPrimitive.Action>
      ) : null}
      <ToastPrimitive.Close
        aria-label="Fermer"
        className="absolute right-2 top-2 rounded-md p-1 opacity-0 transition-opacity group-hover:opacity-100 focus:opacity-100"
      >
        <Icon icon="xmark" />
      </ToastPrimitive.Close>
    </ToastPrimitive.Root>
  );
}

export function Toaster() {
  const toasts = toastStore((s) => s.toasts);
  return (
    <ToastPrimitive.Provider swipeDirection="right">
      {toasts.map((entry) => (
        <ToastItem key={entry.id} entry={entry} />
      ))}
      <ToastPrimitive.Viewport
        data-testid="toast-viewport"
        className="fixed bottom-0 right-0 z-[2147483647] m-0 flex w-full list-none flex-col-reverse gap-2 p-4 outline-none sm:max-w-[420px]"
      />
    </ToastPrimitive.Provider>
  );
}
