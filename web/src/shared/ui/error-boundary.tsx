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

export function logViewError(component: string, error: unknown, info?: Pick<ErrorInfo, "componentStack">) {
  const name = error instanceof Error ? error.name : typeof error;
  const details: { component: string; name: string; componentStack?: string; stack?: string } = {
    component,
    name,
    stack: redactErrorStack(error),
  };
  if (info?.componentStack) details.componentStack = info.componentStack;
  console.error("[tolvek:error-boundary]", details);
}

export function ViewErrorBoundary({ component, children }: { component: string; children?: ReactNode }) {
  return (
    <ErrorBoundary fallback={null} quiet onError={(error, info) => logViewError(component, error, info)}>
      {children}
    </ErrorBoundary>
  );
}
