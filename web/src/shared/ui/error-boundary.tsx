import { Component, type ErrorInfo, type ReactNode } from "react";
import { redactErrorStack } from "./redact-error";

export interface ErrorBoundaryProps {
  fallback?: ReactNode;
  quiet?: boolean;
  onError?: (error: unknown, info: ErrorInfo) => void;
  children?: ReactNode;
}

interface ErrorBoundaryState {
  error: unknown;
  failed: boolean;
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === "string" ? error : "";
}

export class ErrorBoundary extends Component<ErrorBoundaryProps, ErrorBoundaryState> {
  state: ErrorBoundaryState = { error: null, failed: false };

  static getDerivedStateFromError(error: unknown): ErrorBoundaryState {
    return { error, failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    if (!this.props.quiet) {
      console.error("ErrorBoundary a intercepté une exception :", error, info.componentStack);
    }
    this.props.onError?.(error, info);
  }

  render() {
    if (!this.state.failed) return this.props.children;
    // "fallback" given, even empty, means the caller chose what to show.
    if ("fallback" in this.props) return this.props.fallback ?? null;
    return (
      <div role="alert" className="flex min-h-[50vh] flex-col items-center justify-center gap-2 p-6 text-center">
        <p className="font-semibold text-destructive">Une erreur est survenue</p>
        <p className="text-sm text-muted-foreground">{messageOf(this.state.error)}</p>
      </div>
    );
  }
}

interface RedactedErrorDetails {
  name: string;
  componentStack?: string;
  stack?: string;
}

// What may be logged of an error: its name, where it broke, and its stack with
// every message blanked out. The message itself never goes to the console.
function redactedDetails(error: unknown, info?: Pick<ErrorInfo, "componentStack">): RedactedErrorDetails {
  const details: RedactedErrorDetails = {
    name: error instanceof Error ? error.name : typeof error,
    stack: redactErrorStack(error),
  };
  if (info?.componentStack) details.componentStack = info.componentStack;
  return details;
}

export function logViewError(component: string, error: unknown, info?: Pick<ErrorInfo, "componentStack">) {
  console.error("[tolvek:error-boundary]", { component, ...redactedDetails(error, info) });
}

type RootErrorKind = "caught" | "uncaught" | "recoverable";

function logRootError(kind: RootErrorKind, error: unknown, info?: Pick<ErrorInfo, "componentStack">) {
  console.error("[tolvek:react]", { kind, ...redactedDetails(error, info) });
}

/**
 * Handlers for `createRoot`: without them React logs every error it meets,
 * message included, whatever the boundaries do.
 */
export const rootErrorHandlers = {
  onCaughtError: (error: unknown, info: Pick<ErrorInfo, "componentStack">) => logRootError("caught", error, info),
  onUncaughtError: (error: unknown, info: Pick<ErrorInfo, "componentStack">) => logRootError("uncaught", error, info),
  onRecoverableError: (error: unknown, info: Pick<ErrorInfo, "componentStack">) => logRootError("recoverable", error, info),
};

export function ViewErrorBoundary({ component, children }: { component: string; children?: ReactNode }) {
  return (
    <ErrorBoundary fallback={null} quiet onError={(error, info) => logViewError(component, error, info)}>
      {children}
    </ErrorBoundary>
  );
}
