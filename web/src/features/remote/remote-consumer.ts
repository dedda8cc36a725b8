// The computer's drain of its mailbox: every command is read, checked against
// the pinned phone keys, planned and run, one after another. Drains never
// overlap, and none runs before the pinned keys are loaded (the mailbox keeps
// its commands until then). A command the backend handed over is never
// dropped unseen: one whose actions fail does not end the batch, and the
// phone is told of every command refused or not run, and why. A remote
// session that hears nothing for 30 s ends without pasting anything, so a
// phone that went away never leaves the overlay up or the dictation slot
// taken.
import {
  REMOTE_SESSION_IDLE_MS,
  abandonActions,
  parseRemoteCommand,
  planRemoteCommand,
  type CommandRefusal,
  type RemoteAction,
  type RemoteCommand,
  type RemoteSession,
} from "./remote-command";

/** Why a command of the phone was not done: a failed check, or what the computer could not do. */
export type RemoteRefusal = CommandRefusal | "busy" | "no-session" | "failed";

export interface RemoteConsumerDeps {
  /** The pinned keys of the account are loaded: before that every command would look unknown. */
  ready(): boolean;
  drain(): Promise<{ commands: unknown[]; now: number }>;
  check(command: RemoteCommand, backendNow: number): Promise<CommandRefusal | null>;
  focused(): boolean;
  localDictationBusy(): boolean;
  run(actions: RemoteAction[], state: { activityId: string | null }): Promise<{ activityId: string | null }>;
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(timer: unknown): void;
  onRefused?(command: RemoteCommand, refusal: RemoteRefusal): void;
}

export class RemoteConsumer {
  private draining = false;
  private session: RemoteSession | null = null;
  private activityId: string | null = null;
  private idleTimer: unknown = null;
  /** Commands taken from the mailbox and not handled yet, with the backend's time of that drain. */
  private queue: unknown[] = [];
  private backendNow = 0;
  /** Chains the idle end after a drain in progress, so the two never interleave. */
  private work: Promise<void> = Promise.resolve();

  constructor(private readonly deps: RemoteConsumerDeps) {}

  currentSession(): RemoteSession | null {
    return this.session;
  }

  /** One drain; a tick that finds the previous drain still running does nothing. */
  async drain(): Promise<void> {
    if (this.draining) return;
    this.draining = true;
    const run = this.work.then(() => this.drainOnce());
    this.work = run.catch(() => undefined);
    try {
      await run;
    } catch {
      // A failure ends this drain; the commands not handled yet stay for the next one.
    } finally {
      this.draining = false;
    }
  }

  private async drainOnce(): Promise<void> {
    if (!this.deps.ready()) return;
    if (this.queue.length === 0) {
      const { commands, now } = await this.deps.drain();
      this.backendNow = now;
      this.queue.push(...commands);
    }
    while (this.queue.length > 0) await this.handle(this.queue.shift(), this.backendNow);
  }

  private async handle(value: unknown, backendNow: number): Promise<void> {
    const command = parseRemoteCommand(value);
    if (!command) return;
    const refusal = await this.deps.check(command, backendNow);
    if (refusal) return this.refuse(command, refusal);
    const plan = planRemoteCommand(command, {
      focused: this.deps.focused(),
      session: this.session,
      localDictationBusy: this.deps.localDictationBusy(),
    });
    this.session = plan.session;
    if (plan.actions.length === 0) {
      if (command.kind === "start") this.refuse(command, "busy");
      else if (command.kind === "stop") this.refuse(command, "no-session");
      return;
    }
    // Armed before running: a session whose start failed half-way still ends.
    this.armIdle();
    try {
      const result = await this.deps.run(plan.actions, { activityId: this.activityId });
      this.activityId = result.activityId;
    } catch {
      this.refuse(command, "failed");
    }
  }

  private refuse(command: RemoteCommand, refusal: RemoteRefusal): void {
    try {
      this.deps.onRefused?.(command, refusal);
    } catch {
      // Telling the phone is best effort; the next command goes on.
    }
  }

  private armIdle(): void {
    if (this.idleTimer !== null) this.deps.clearTimer(this.idleTimer);
    this.idleTimer = null;
    if (!this.session) return;
    this.idleTimer = this.deps.setTimer(() => {
      this.idleTimer = null;
      this.work = this.work.then(() => this.abandon()).catch(() => undefined);
    }, REMOTE_SESSION_IDLE_MS);
  }

  private async abandon(): Promise<void> {
    const session = this.session;
    if (!session) return;
    this.session = null;
    const result = await this.deps.run(abandonActions(session), { activityId: this.activityId });
    this.activityId = result.activityId;
  }

  /** Ends a running remote session (sign-out, unmount) the same way. */
  async dispose(): Promise<void> {
    if (this.idleTimer !== null) this.deps.clearTimer(this.idleTimer);
    this.idleTimer = null;
    await this.work;
    await this.abandon().catch(() => undefined);
  }
}
