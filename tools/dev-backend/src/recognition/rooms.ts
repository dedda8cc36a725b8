// Account rooms of the recognition WebSocket: the connections of one account
// opened with the same `session` see each other's presence and exchange relay
// frames. A room never mixes accounts, whatever `session` a caller names.
// Text read around the caret of another application is for the phone that
// dictates into it: a caret context, clear or sealed, goes to the phones of
// the room only.

export interface RoomMember {
  readonly caller: { owner: string; device: string; deviceInstance: string; room: string | null };
  readonly role: string;
  send(frame: Record<string, unknown>): void;
  close(code: number, reason: string): void;
}

const SUPERSEDED_REASON = "Ce compte est utilisé sur un autre appareil du même type.";
/** Close code of a connection replaced by another device of the same kind. */
const SUPERSEDED_CLOSE_CODE = 4001;

/** How many relay frames the test log keeps. */
const RELAY_LOG_LIMIT = 500;

export interface RelayLogEntry {
  owner: string;
  fromRole: string;
  fromDevice: string;
  kind: string;
  /** The frame as relayed: what the backend itself could read of it. */
  payload: Record<string, unknown>;
}

export class Rooms {
  private readonly rooms = new Map<string, Set<RoomMember>>();
  // The relays as this backend saw them, for tests to check that it never
  // saw a caret's text in clear.
  private readonly relayLog: RelayLogEntry[] = [];

  private key(member: RoomMember): string {
    return `${member.caller.owner}\u0000${member.caller.room}`;
  }

  join(member: RoomMember): void {
    const key = this.key(member);
    let room = this.rooms.get(key);
    if (!room) {
      room = new Set();
      this.rooms.set(key, room);
    }
    // One device per kind in a room: the newcomer takes over from an older one.
    for (const other of [...room]) {
      if (other.caller.device !== member.caller.device || other.caller.deviceInstance === member.caller.deviceInstance) {
        continue;
      }
      room.delete(other);
      other.send({
        type: "session_superseded",
        data: { role: member.role, reason: SUPERSEDED_REASON, device_instance: member.caller.deviceInstance },
      });
      other.close(SUPERSEDED_CLOSE_CODE, "superseded");
    }
    const others = [...room];
    member.send({
      type: "peer_state",
      roles: [...new Set(others.map((other) => other.role))],
      devices: [...new Set(others.map((other) => other.caller.device))],
    });
    for (const other of others) other.send({ type: "peer_connected", role: member.role, device: member.caller.device });
    room.add(member);
  }

  leave(member: RoomMember): void {
    const key = this.key(member);
    const room = this.rooms.get(key);
    if (!room?.delete(member)) return;
    for (const other of room) other.send({ type: "peer_disconnected", role: member.role, device: member.caller.device });
    if (room.size === 0) this.rooms.delete(key);
  }

  relay(member: RoomMember, frame: Record<string, unknown>): void {
    const room = this.rooms.get(this.key(member));
    if (!room?.has(member)) return;
    const { type: _type, ...payload } = frame;
    this.relayLog.push({
      owner: member.caller.owner,
      fromRole: member.role,
      fromDevice: member.caller.device,
      kind: typeof payload.kind === "string" ? payload.kind : "",
      payload: structuredClone(payload),
    });
    if (this.relayLog.length > RELAY_LOG_LIMIT) this.relayLog.shift();
    const phonesOnly = payload.kind === "caret_context" || payload.kind === "caret_sealed";
    for (const other of room) {
      if (other === member || (phonesOnly && other.role !== "mobile")) continue;
      other.send({ type: "peer_event", from_role: member.role, payload });
    }
  }

  /** The relay frames sent in the rooms, oldest first (for tests). */
  relays(): RelayLogEntry[] {
    return this.relayLog.map((entry) => ({ ...entry, payload: structuredClone(entry.payload) }));
  }

  /** Who is in which room (for tests). */
  members(): Array<{ owner: string; room: string | null; role: string; device: string; deviceInstance: string }> {
    return [...this.rooms.values()].flatMap((room) =>
      [...room].map((member) => ({
        owner: member.caller.owner,
        room: member.caller.room,
        role: member.role,
        device: member.caller.device,
        deviceInstance: member.caller.deviceInstance,
      })),
    );
  }
}
