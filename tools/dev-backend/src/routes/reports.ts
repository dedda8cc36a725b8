// Feedback reports sent from the application. The backend keeps them in
// memory so that tests can read back what arrived (`/__dev/reports`).
import { HttpError, bodyFields, json, optionalText, type Route } from "../http.ts";
import { requireCaller } from "../identity.ts";
import { areaState } from "./area-state.ts";

const REPORT_TYPES = new Set(["bug", "suggestion", "question"]);
const INTERFACES = new Set(["desktop", "web", "web-mobile"]);
const TITLE_MAX = 80;

export interface StoredReport {
  caller: string;
  report_type: string;
  title: string | null;
  context: string;
  occurred_at: string;
  environment: string;
  application: string;
  interface: string;
  professional_id: string | null;
  workspace_id: string | null;
  email: string | null;
}

const reportsOf = areaState(() => [] as StoredReport[]);

function requiredText(fields: Record<string, unknown>, key: string): string {
  const value = optionalText(fields, key);
  if (value === undefined || value.trim() === "") throw new HttpError(400, `Champ ${key} manquant`);
  return value;
}

function oneOf(fields: Record<string, unknown>, key: string, allowed: Set<string>): string {
  const value = requiredText(fields, key);
  if (!allowed.has(value)) throw new HttpError(400, `Champ ${key} invalide`);
  return value;
}

export const reportRoutes: Route[] = [
  {
    method: "POST",
    pattern: "/api/v1/webhook/reports",
    handler: (request, context) => {
      const caller = requireCaller(request, context);
      const fields = bodyFields(request.body);
      const occurredAt = requiredText(fields, "occurred_at");
      if (Number.isNaN(Date.parse(occurredAt))) throw new HttpError(400, "Champ occurred_at invalide");
      const title = optionalText(fields, "title") ?? null;
      if (title !== null && title.length > TITLE_MAX) throw new HttpError(400, "Champ title trop long");
      const report: StoredReport = {
        caller: caller.kind === "user" ? `user:${caller.user.id}` : `anon:${caller.anonId}`,
        report_type: oneOf(fields, "report_type", REPORT_TYPES),
        title,
        context: requiredText(fields, "context"),
        occurred_at: occurredAt,
        environment: requiredText(fields, "environment"),
        application: requiredText(fields, "application"),
        interface: oneOf(fields, "interface", INTERFACES),
        professional_id: optionalText(fields, "professional_id") ?? null,
        workspace_id: optionalText(fields, "workspace_id") ?? null,
        email: optionalText(fields, "email") ?? null,
      };
      const reports = reportsOf(context);
      reports.push(report);
      return json(201, { id: `report_${reports.length}` });
    },
  },
  {
    method: "GET",
    pattern: "/__dev/reports",
    handler: (_request, context) => json(200, { reports: reportsOf(context) as never }),
  },
];
