// The library's records in their client and server forms, the kinds of
// document a template serves, local ids and the choice of a template.

export interface TemplateRecord {
  id: string;
  name: string;
  /** When the AI agent should use the template. */
  description: string | null;
  /** The outline, as HTML. */
  content: string;
  documentType: string;
  isDefault: boolean;
  aiInstructions: string | null;
  createdAt: string;
  updatedAt: string;
}

export interface TextShortcut {
  id: string;
  /** The spoken trigger. */
  name: string;
  aliases: string[];
  content: string;
  createdAt: string;
  updatedAt: string;
}

export interface TemplateInput {
  name: string;
  description?: string | null;
  content: string;
  documentType: string;
  aiInstructions?: string | null;
}

export type TemplatePatch = Partial<Pick<TemplateRecord, "name" | "description" | "content" | "aiInstructions">>;

export interface TextShortcutInput {
  name: string;
  aliases: string[];
  content: string;
}

export type TextShortcutPatch = Partial<TextShortcutInput>;

export const TEMPLATE_DOCUMENT_TYPES = [
  { value: "medical_observation", label: "Observation médicale" },
  { value: "letter", label: "Courrier" },
  { value: "certificate", label: "Certificat" },
  { value: "patient_advice", label: "Conseils au patient" },
] as const;

export const DEFAULT_TEMPLATE_DOCUMENT_TYPE = TEMPLATE_DOCUMENT_TYPES[0].value;

export function documentTypeLabel(value: string): string {
  return TEMPLATE_DOCUMENT_TYPES.find((type) => type.value === value)?.label ?? value;
}

export const LOCAL_ID_PREFIX = "local-";

export function newLocalId(): string {
  const uuid = globalThis.crypto?.randomUUID?.();
  if (uuid) return `${LOCAL_ID_PREFIX}${uuid}`;
  const random = Math.floor(Math.random() * 0x1_0000_0000)
    .toString(16)
    .padStart(8, "0");
  return `${LOCAL_ID_PREFIX}${Date.now().toString(16)}-${random}`;
}

const text = (value: unknown, fallback = ""): string => (typeof value === "string" ? value : fallback);
const textOrNull = (value: unknown): string | null => (typeof value === "string" ? value : null);

export function fromServerTemplate(raw: unknown): TemplateRecord {
  const fields = (raw ?? {}) as Record<string, unknown>;
  return {
    id: text(fields.id),
    name: text(fields.name),
    description: textOrNull(fields.description),
    content: text(fields.content),
    documentType: text(fields.document_type, DEFAULT_TEMPLATE_DOCUMENT_TYPE),
    isDefault: fields.is_default === true,
    aiInstructions: textOrNull(fields.ai_instructions),
    createdAt: text(fields.created_at),
    updatedAt: text(fields.updated_at),
  };
}

export function fromServerShortcut(raw: unknown): TextShortcut {
  const fields = (raw ?? {}) as Record<string, unknown>;
  return {
    id: text(fields.id),
    name: text(fields.name),
    aliases: Array.isArray(fields.aliases) ? fields.aliases.filter((alias): alias is string => typeof alias === "string") : [],
    content: text(fields.content),
    createdAt: text(fields.created_at),
    updatedAt: text(fields.updated_at),
  };
}

export interface ResolvedTemplate {
  id: string | null;
  name: string;
  content: string;
  context: string;
  aiInstructions: string | null;
}

/** The asked template, else the default one, else the first. */
export function resolveTemplate(id: string | null | undefined, templates: readonly TemplateRecord[]): ResolvedTemplate {
  const chosen =
    (id ? templates.find((template) => template.id === id) : undefined) ?? templates.find((template) => template.isDefault) ?? templates[0];
  if (!chosen) return { id: null, name: "", content: "", context: "", aiInstructions: null };
  return {
    id: chosen.id,
    name: chosen.name,
    content: chosen.content,
    context: chosen.description ?? "",
    aiInstructions: chosen.aiInstructions,
  };
}
