// The chat endpoints, as far as automatic titles use them: a chat is opened,
// the document's first text is posted into it, and a title is generated from
// that message (its first words, deterministic).
import { randomUUID } from "node:crypto";
import type { BackendContext } from "../context.ts";
import { HttpError, bodyFields, json, optionalText, type Route, type RouteRequest } from "../http.ts";
import { requireCaller, type AnonymousCaller, type SignedInCaller } from "../identity.ts";
import { areaState } from "./area-state.ts";

interface Chat {
  owner: string;
  title: string | null;
  messages: string[];
}

const chatsOf = areaState(() => new Map<string, Chat>());
const ownerOf = (caller: SignedInCaller | AnonymousCaller) => (caller.kind === "user" ? `user:${caller.user.id}` : `anon:${caller.anonId}`);

const TITLE_WORDS = 6;

/** The first words of the first sentence, capitalised, without closing punctuation. */
export function titleFromMessage(content: string): string {
  const sentence =
    content
      .replace(/\s+/g, " ")
      .trim()
      .split(/(?<=[.!?])\s/)[0] ?? "";
  const words = sentence
    .split(" ")
    .slice(0, TITLE_WORDS)
    .join(" ")
    .replace(/[\s.,;:!?…]+$/, "");
  return words.charAt(0).toUpperCase() + words.slice(1);
}

const NOT_FOUND = new HttpError(404, "Conversation introuvable", "CHAT_NOT_FOUND");

/** The caller's own chat; another account's chat answers as if it did not exist. */
function ownChat(request: RouteRequest, context: BackendContext): Chat {
  const owner = ownerOf(requireCaller(request, context));
  const chat = chatsOf(context).get(request.params.id!);
  if (!chat || chat.owner !== owner) throw NOT_FOUND;
  return chat;
}

export const chatRoutes: Route[] = [
  {
    method: "POST",
    pattern: "/api/v1/chat",
    handler: (request, context) => {
      const owner = ownerOf(requireCaller(request, context));
      const id = `chat_${randomUUID()}`;
      const title = optionalText(bodyFields(request.body), "title") ?? null;
      chatsOf(context).set(id, { owner, title, messages: [] });
      return json(201, { data: { id, title } });
    },
  },
  {
    method: "POST",
    pattern: "/api/v1/chat/:id/messages",
    handler: (request, context) => {
      const chat = ownChat(request, context);
      const content = optionalText(bodyFields(request.body), "content");
      if (content === undefined) throw new HttpError(400, "Champ content invalide");
      chat.messages.push(content);
      return json(201, { data: { id: `msg_${randomUUID()}` } });
    },
  },
  {
    method: "POST",
    pattern: "/api/v1/chat/:id/generate-title",
    handler: (request, context) => {
      const chat = ownChat(request, context);
      const first = chat.messages[0];
      if (first === undefined) throw new HttpError(409, "Aucun message dans la conversation", "CHAT_EMPTY");
      chat.title = titleFromMessage(first);
      return json(200, { title: chat.title });
    },
  },
];
