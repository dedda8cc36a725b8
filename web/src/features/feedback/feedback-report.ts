import { authStore, getApiBaseUrl, isDesktopApp, isMobileBrowser, refreshAccessToken } from "@/shared/session";

export type ReportType = "bug" | "suggestion" | "question";

export interface FeedbackReport {
  report_type: ReportType;
  context: string;
  occurred_at: string;
  environment: string;
  application: "tolvek";
  interface: "desktop" | "web" | "web-mobile";
  title?: string;
  professional_id?: string;
  workspace_id?: string;
  email?: string;
}

export interface FeedbackFields {
  reportType: ReportType;
  title?: string;
  context: string;
  professionalId?: string;
  workspaceId?: string;
  email?: string;
}

export const reportEnvironment = "PROD";
export const REPORT_TITLE_LENGTH = 80;

export function reportInterface(): FeedbackReport["interface"] {
  if (isDesktopApp()) return "desktop";
  return isMobileBrowser() ? "web-mobile" : "web";
}

const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export function validEmailOrUndefined(email: string | null | undefined): string | undefined {
  const trimmed = email?.trim();
  return trimmed && EMAIL_PATTERN.test(trimmed) ? trimmed : undefined;
}

/** The title a form sends: the trimmed message, cut to its first 80 characters. */
export function reportTitleOf(message: string): string {
  return message.trim().slice(0, REPORT_TITLE_LENGTH);
}

function nonEmpty(value: string | null | undefined): string | undefined {
  const trimmed = value?.trim();
  return trimmed ? trimmed : undefined;
}

export function buildFeedbackReport(fields: FeedbackFields, now: Date = new Date()): FeedbackReport {
  const report: FeedbackReport = {
    report_type: fields.reportType,
    context: fields.context.trim(),
    occurred_at: now.toISOString(),
    environment: reportEnvironment,
    application: "tolvek",
    interface: reportInterface(),
  };
  const title = nonEmpty(fields.title?.slice(0, REPORT_TITLE_LENGTH));
  if (title) report.title = title;
  const professionalId = nonEmpty(fields.professionalId);
  if (professionalId) report.professional_id = professionalId;
  const workspaceId = nonEmpty(fields.workspaceId);
  if (workspaceId) report.workspace_id = workspaceId;
  const email = validEmailOrUndefined(fields.email);
  if (email) report.email = email;
  return report;
}

export function feedbackAuthHeaders(): Record<string, string> {
  const { accessToken, anonId } = authStore.getState();
  const headers: Record<string, string> = { "Content-Type": "application/json" };
  if (accessToken) headers.Authorization = `Bearer ${accessToken}`;
  else if (anonId) headers["x-anonymous-session-id"] = anonId;
  return headers;
}

export function postFeedbackReport(body: string): Promise<Response> {
  return fetch(`${getApiBaseUrl()}/api/v1/webhook/reports`, {
    method: "POST",
    credentials: "include",
    headers: feedbackAuthHeaders(),
    body,
  });
}

export async function sendFeedbackReport(fields: FeedbackFields): Promise<void> {
  const body = JSON.stringify(buildFeedbackReport(fields));
  let response = await postFeedbackReport(body);
  if (response.status === 401 && authStore.getState().accessToken && (await refreshAccessToken()) === "refreshed") {
    response = await postFeedbackReport(body);
  }
  if (!response.ok) throw new Error(`Échec de l'envoi du rapport (HTTP ${response.status})`);
}

/** The user's fields of a report from what a form holds. */
export function feedbackFieldsFor(reportType: ReportType, message: string): FeedbackFields {
  const user = authStore.getState().user;
  return {
    reportType,
    title: reportTitleOf(message),
    context: message.trim(),
    professionalId: user?.professionalId,
    workspaceId: user?.workspaceId,
    email: user?.email,
  };
}
