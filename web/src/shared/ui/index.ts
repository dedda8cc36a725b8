export { mergeClasses, type ClassValue } from "./merge-classes";
export { Icon, type IconProps } from "./icon";
export { normalizeIconClasses } from "./icon-classes";
export {
  toast,
  toastStore,
  toastDuration,
  TOAST_DURATION_MS,
  TOAST_WITH_ACTION_DURATION_MS,
  type ToastOptions,
  type ToastAction,
  type ToastEntry,
} from "./toast-store";
export { Toaster } from "./toaster";
export {
  Dialog,
  DialogTrigger,
  DialogPortal,
  DialogClose,
  DialogOverlay,
  DialogContent,
  DialogHeader,
  DialogFooter,
  DialogTitle,
  DialogDescription,
  type DialogContentProps,
} from "./dialog";
export { ConfirmDialog, type ConfirmDialogProps } from "./confirm-dialog";
export { Button, buttonVariants, type ButtonProps, type ButtonVariant, type ButtonSize } from "./button";
export { Switch, type SwitchProps } from "./switch";
export { Label } from "./label";
export { Input } from "./input";
export { Avatar, type AvatarProps } from "./avatar";
export { initialsOf } from "./initials";
export { BrandLogo, type BrandLogoProps } from "./brand-logo";
export { BRAND_COLORS } from "./brand-colors";
export { ErrorBoundary, ViewErrorBoundary, logViewError, rootErrorHandlers, type ErrorBoundaryProps } from "./error-boundary";
export { collectErrorMessages, redactErrorStack, REDACTED_MESSAGE } from "./redact-error";
export {
  DropdownMenu,
  DropdownMenuTrigger,
  DropdownMenuLabel,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuSeparator,
} from "./dropdown-menu";
export { useDebounced } from "./use-debounced";
export { Textarea } from "./textarea";
export {
  RecordList,
  RecordListEmpty,
  useDeletionConfirmation,
  withToasts,
  type RecordListProps,
  type RecordListEmptyProps,
  type RecordSearch,
  type DeletionConfirmation,
} from "./record-list";
export { EditDialogContent, FieldRow, useSaveAndClose, type EditDialogContentProps, type FieldRowProps } from "./edit-dialog";
