// The account's library: private templates (list with a type, read, create,
// change, delete) and the AI assistant's text shortcuts. Each item belongs to
// one account; another account sees a 404. A test control seeds templates,
// also the default one that only the maker's backend can create.
import { randomUUID } from "node:crypto";
import type { BackendContext } from "../context.ts";
import { HttpError, bodyFields, json, optionalText, type JsonValue, type Route } from "../http.ts";
import { requireUser } from "../identity.ts";

interface StoredTemplate {
  id: string;
  owner: string;
  name: string;
  description: string | null;
  content: string;
  documentType: string;
  isDefault: boolean;
  aiInstructions: string | null;
  createdAt: string;
  updatedAt: string;
}

interface StoredShortcut {
  id: string;
  owner: string;
  name: string;
  aliases: string[];
  content: string;
  createdAt: string;
  updatedAt: string;
}

interface LibraryArea {
  templates: Map<string, StoredTemplate>;
  shortcuts: Map<string, StoredShortcut>;
}

const TEMPLATE_NOT_FOUND = new HttpError(404, "Modèle introuvable", "NOT_FOUND");
const SHORTCUT_NOT_FOUND = new HttpError(404, "Raccourci introuvable", "NOT_FOUND");

const areas = new WeakMap<object, LibraryArea>();

function areaOf(context: BackendContext): LibraryArea {
  let area = areas.get(context.store);
  if (!area) {
    const made: LibraryArea = { templates: new Map(), shortcuts: new Map() };
    context.store.onReset(() => {
      made.templates.clear();
      made.shortcuts.clear();
    });
    areas.set(context.store, made);
    area = made;
  }
  return area;
}

const ownerOf = (request: Parameters<Route["handler"]>[0], context: BackendContext) => `user:${requireUser(request, context).user.id}`;
const nowText = (context: BackendContext) => new Date(context.now()).toISOString();

function templateJson(template: StoredTemplate): JsonValue {
  return {
    id: template.id,
    name: template.name,
    description: template.description,
    content: template.content,
    document_type: template.documentType,
    is_default: template.isDefault,
    ai_instructions: template.aiInstructions,
    created_at: template.createdAt,
    updated_at: template.updatedAt,
  };
}

function shortcutJson(shortcut: StoredShortcut): JsonValue {
  return {
    id: shortcut.id,
    name: shortcut.name,
    aliases: shortcut.aliases,
    content: shortcut.content,
    created_at: shortcut.createdAt,
    updated_at: shortcut.updatedAt,
  };
}

/** A text or null field of a body: undefined when absent. */
function nullableText(fields: Record<string, unknown>, key: string): string | null | undefined {
  if (fields[key] === null) return null;
  return optionalText(fields, key);
}

function requiredName(fields: Record<string, unknown>): string {
  const name = optionalText(fields, "name")?.trim();
  if (!name) throw new HttpError(400, "Champ name requis");
  return name;
}

function aliasesOf(fields: Record<string, unknown>): string[] | undefined {
  const value = fields.aliases;
  if (value === undefined) return undefined;
  if (!Array.isArray(value) || value.some((alias) => typeof alias !== "string")) throw new HttpError(400, "Champ aliases invalide");
  return value as string[];
}

function ownedTemplate(context: BackendContext, owner: string, id: string): StoredTemplate {
  const template = areaOf(context).templates.get(id);
  if (!template || template.owner !== owner) throw TEMPLATE_NOT_FOUND;
  return template;
}

function ownedShortcut(context: BackendContext, owner: string, id: string): StoredShortcut {
  const shortcut = areaOf(context).shortcuts.get(id);
  if (!shortcut || shortcut.owner !== owner) throw SHORTCUT_NOT_FOUND;
  return shortcut;
}

function newTemplate(context: BackendContext, owner: string, fields: Record<string, unknown>): StoredTemplate {
  const now = nowText(context);
  return {
    id: `tpl_${randomUUID()}`,
    owner,
    name: requiredName(fields),
    description: nullableText(fields, "description") ?? null,
    content: optionalText(fields, "content") ?? "",
    documentType: optionalText(fields, "document_type") || "medical_observation",
    isDefault: false,
    aiInstructions: nullableText(fields, "ai_instructions") ?? null,
    createdAt: now,
    updatedAt: now,
  };
}

const TEMPLATES = "/api/v1/private-templates";
const SHORTCUTS = "/api/v1/ai-assistant/text-shortcuts";

export const libraryRoutes: Route[] = [
  {
    method: "GET",
    pattern: TEMPLATES,
    handler: (request, context) => {
      const owner = ownerOf(request, context);
      const type = request.query.get("document_type");
      const templates = [...areaOf(context).templates.values()].filter(
        (template) => template.owner === owner && (!type || template.documentType === type),
      );
      return json(200, { templates: templates.map(templateJson) });
    },
  },
  {
    method: "POST",
    pattern: TEMPLATES,
    handler: (request, context) => {
      const template = newTemplate(context, ownerOf(request, context), bodyFields(request.body));
      areaOf(context).templates.set(template.id, template);
      return json(201, templateJson(template));
    },
  },
  {
    method: "GET",
    pattern: `${TEMPLATES}/:id`,
    handler: (request, context) => json(200, templateJson(ownedTemplate(context, ownerOf(request, context), request.params.id!))),
  },
  {
    method: "PUT",
    pattern: `${TEMPLATES}/:id`,
    handler: (request, context) => {
      const template = ownedTemplate(context, ownerOf(request, context), request.params.id!);
      const fields = bodyFields(request.body);
      // The type of a template is fixed at its creation.
      if (fields.name !== undefined) template.name = requiredName(fields);
      const description = nullableText(fields, "description");
      if (description !== undefined) template.description = description;
      const content = optionalText(fields, "content");
      if (content !== undefined) template.content = content;
      const instructions = nullableText(fields, "ai_instructions");
      if (instructions !== undefined) template.aiInstructions = instructions;
      template.updatedAt = nowText(context);
      return json(200, templateJson(template));
    },
  },
  {
    method: "DELETE",
    pattern: `${TEMPLATES}/:id`,
    handler: (request, context) => {
      const template = ownedTemplate(context, ownerOf(request, context), request.params.id!);
      areaOf(context).templates.delete(template.id);
      return json(204);
    },
  },
  {
    method: "GET",
    pattern: SHORTCUTS,
    handler: (request, context) => {
      const owner = ownerOf(request, context);
      const shortcuts = [...areaOf(context).shortcuts.values()].filter((shortcut) => shortcut.owner === owner);
      return json(200, { text_shortcuts: shortcuts.map(shortcutJson) });
    },
  },
  {
    method: "POST",
    pattern: SHORTCUTS,
    handler: (request, context) => {
      const fields = bodyFields(request.body);
      const now = nowText(context);
      const shortcut: StoredShortcut = {
        id: `sc_${randomUUID()}`,
        owner: ownerOf(request, context),
        name: requiredName(fields),
        aliases: aliasesOf(fields) ?? [],
        content: optionalText(fields, "content") ?? "",
        createdAt: now,
        updatedAt: now,
      };
      areaOf(context).shortcuts.set(shortcut.id, shortcut);
      return json(201, shortcutJson(shortcut));
    },
  },
  {
    method: "PUT",
    pattern: `${SHORTCUTS}/:id`,
    handler: (request, context) => {
      const shortcut = ownedShortcut(context, ownerOf(request, context), request.params.id!);
      const fields = bodyFields(request.body);
      if (fields.name !== undefined) shortcut.name = requiredName(fields);
      const aliases = aliasesOf(fields);
      if (aliases !== undefined) shortcut.aliases = aliases;
      const content = optionalText(fields, "content");
      if (content !== undefined) shortcut.content = content;
      shortcut.updatedAt = nowText(context);
      return json(200, shortcutJson(shortcut));
    },
  },
  {
    method: "DELETE",
    pattern: `${SHORTCUTS}/:id`,
    handler: (request, context) => {
      const shortcut = ownedShortcut(context, ownerOf(request, context), request.params.id!);
      areaOf(context).shortcuts.delete(shortcut.id);
      return json(204);
    },
  },
  {
    // Test control: templates of an account, `is_default` included.
    method: "POST",
    pattern: "/__dev/templates",
    handler: (request, context) => {
      const fields = bodyFields(request.body);
      const userId = optionalText(fields, "user_id");
      if (!userId) throw new HttpError(400, "Champ user_id requis");
      if (!Array.isArray(fields.templates)) throw new HttpError(400, "Champ templates invalide");
      const seeded = fields.templates.map((entry) => {
        const item = bodyFields(entry);
        const template = newTemplate(context, `user:${userId}`, item);
        template.isDefault = item.is_default === true;
        areaOf(context).templates.set(template.id, template);
        return templateJson(template);
      });
      return json(201, { templates: seeded });
    },
  },
];
