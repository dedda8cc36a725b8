import { describe, expect, it, vi } from "vitest";
import { SessionResume } from "../session-resume";

describe("SessionResume", () => {
  it.each([
    { session: "s-1", frame: "resume_recording" },
    { session: null, frame: "start_recording" },
  ])("a $frame that cannot be sent fails the run and leaves nothing pending", async ({ session, frame }) => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const resume = new SessionResume();
    const sent: string[] = [];
    await expect(
      resume.run(session, (outgoing) => {
        sent.push(String(outgoing.type));
        throw new Error("socket fermée");
      }),
    ).rejects.toThrow("socket fermée");
    expect(sent).toEqual([frame]);

    // A later session's start and errors belong to that session, not to the failed resume.
    expect(resume.acceptsStarted("s-2")).toBe(true);
    expect(resume.refusedBy("SESSION_NOT_FOUND")).toBe(false);
    vi.restoreAllMocks();
  });
});
