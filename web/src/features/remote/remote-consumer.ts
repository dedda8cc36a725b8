// The computer's drain of its mailbox: every command is read, checked against
// the pinned phone keys, planned and run, one after another. Drains never
// overlap. A remote session that hears nothing for 30 s ends without pasting
// anything, so a phone that went away never leaves the overlay up or the
// dictation slot taken.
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

export interface RemoteConsumerDeps {
  drain(): Promise<{ commands: unknown[]; now: number }>;
  check(command: RemoteCommand, backendNow: number): Promise<CommandRefusal | null>;
  focused(): boolean;
  localDictationBusy(): boolean;
  run(actions: RemoteAction[], state: { activityId: string | null }): Promise<{ activityId: string | null }>;
  setTimer(run: () => void, ms: number): unknown;
  clearTimer(timer: unknown): void;
  onRefused?(command: RemoteCommand, refusal: CommandRefusal): void;
}

export class RemoteConsumer {
  private draining = false;
  private session: RemoteSession | null = null;
  private activityId: string | null = null;
  private idleTimer: unknown = null;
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
      // A failure ends this drain; the remaining commands of the batch are not handled.
    } finally {
      this.draining = false;
    }
  }

  private async drainOnce(): Promise<void> {
    const { commands, now } = await this.deps.drain();
    for (const value of commands) {
      const command = parseRemoteCommand(value);
      if (!command) continue;
      const refusal = await this.deps.check(command, now);
      if (refusal) {
        this.deps.onRefused?.(command, refusal);
        continue;
      }
      const plan = planRemoteCommand(command, {
        focused: this.deps.focused(),
        session: this.session,
        localDictationBusy: this.deps.localDictationBusy(),
      });
      this.session = plan.session;
      if (plan.actions.length === 0) continue;
      // Armed before running: a session whose start failed half-way still ends.
      this.armIdle();
      const result = await this.deps.run(plan.actions, { activityId: this.activityId });
      this.activityId = result.activityId;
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
