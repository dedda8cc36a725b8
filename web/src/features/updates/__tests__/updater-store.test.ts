import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderHook } from "@testing-library/react";
import { installFakeBridge, type FakeBridge } from "@/shared/shell/__tests__/fake-bridge";
import { settingsStore } from "@/features/settings";
import { updaterStore } from "../updater-store";
import { useStartupUpdateCheck } from "../use-startup-update-check";

const UPDATE = { rid: 1, available: true, currentVersion: "1.0.0", version: "1.1.0", date: null, body: "Notes" };

type Script = { event: string; data?: unknown }[];
let fake: FakeBridge;
let checkAnswers: Script[];
let installScript: Script;
let releaseInstall: (() => void) | null;

// The host answers each command at once and reports on the page's channel,
// as the native updater does; an install can be held until the test lets it go.
function updaterHost() {
  const reply = (args: unknown, script: Script) => {
    const channel = (args as { onEvent: string }).onEvent;
    for (const message of script) fake.emit(channel, message);
  };
  fake = installFakeBridge({
    handlers: {
      "plugin:updater|check": (args) => {
        const script = checkAnswers.shift() ?? [{ event: "Answer", data: null }];
        setTimeout(() => reply(args, script), 0);
        return null;
      },
      "plugin:updater|download_and_install": (args) => {
        const go = () => reply(args, installScript);
        if (releaseInstall === undefined) setTimeout(go, 0);
        else releaseInstall = go;
        return null;
      },
    },
  });
}

const installCalls = () => fake.calls.filter((call) => call.name === "plugin:updater|download_and_install").length;
const found = (): Script => [{ event: "Answer", data: UPDATE }];

beforeEach(() => {
  checkAnswers = [];
  installScript = [{ event: "Answer", data: null }];
  releaseInstall = undefined as never;
  updaterStore.setState({ status: "idle", info: null, progress: null, error: null, promptOpen: false });
  updaterHost();
});
afterEach(() => fake.uninstall());

describe("updaterStore.check", () => {
  it("answers available, up-to-date, or an error that a silent check keeps quiet", async () => {
    const unreachable = "vérification des mises à jour impossible : Error resolving “releases.example”: Name or service not known";
    const said = "La recherche d’une version plus récente n’a pas abouti (serveur des mises à jour injoignable ou réponse invalide).";
    checkAnswers = [
      found(),
      [{ event: "Answer", data: null }],
      [{ event: "Error", data: unreachable }],
      [{ event: "Error", data: unreachable }],
    ];
    await updaterStore.getState().check();
    expect(updaterStore.getState()).toMatchObject({ status: "available", info: { version: "1.1.0" } });
    await updaterStore.getState().check();
    expect(updaterStore.getState()).toMatchObject({ status: "up-to-date", info: null });
    await updaterStore.getState().check({ silent: true });
    expect(updaterStore.getState()).toMatchObject({ status: "idle", error: said, failedStep: "check" });
    await updaterStore.getState().check();
    // The host's English detail never reaches the pane.
    expect(updaterStore.getState()).toMatchObject({ status: "error", error: said, failedStep: "check" });
  });

  it("is refused while checking, downloading or waiting for the restart", async () => {
    for (const status of ["checking", "downloading", "ready"] as const) {
      updaterStore.setState({ status });
      await updaterStore.getState().check();
      expect(updaterStore.getState().status).toBe(status);
    }
    expect(fake.calls.some((call) => call.name === "plugin:updater|check")).toBe(false);
  });
});

describe("updaterStore.install", () => {
  it("installs once however often it is asked while the first install runs", async () => {
    checkAnswers = [found(), found()];
    await updaterStore.getState().check();
    releaseInstall = null;
    installScript = [
      { event: "Started", data: { contentLength: 200 } },
      { event: "Progress", data: { chunkLength: 50 } },
      { event: "Answer", data: null },
    ];
    const first = updaterStore.getState().install();
    const second = updaterStore.getState().install();
    expect(second).toBe(first);
    await vi.waitFor(() => expect(releaseInstall).not.toBeNull());
    void updaterStore.getState().install();
    releaseInstall!();
    await first;
    await updaterStore.getState().install();
    expect(installCalls()).toBe(1);
    expect(updaterStore.getState()).toMatchObject({ status: "ready", progress: 100 });
  });

  it("reports the percentage, or none when the size is unknown", async () => {
    checkAnswers = [found(), found(), found(), found()];
    await updaterStore.getState().check();
    const seen: (number | null)[] = [];
    const unsubscribe = updaterStore.subscribe((state) => seen.push(state.progress));
    installScript = [
      { event: "Started", data: { contentLength: 300 } },
      { event: "Progress", data: { chunkLength: 100 } },
      { event: "Answer", data: null },
    ];
    await updaterStore.getState().install();
    expect(seen).toEqual([0, 33, 100]);
    updaterStore.setState({ status: "available" });
    seen.length = 0;
    installScript = [
      { event: "Started", data: { contentLength: null } },
      { event: "Progress", data: { chunkLength: 100 } },
      { event: "Answer", data: null },
    ];
    await updaterStore.getState().install();
    expect(seen).toEqual([0, null, 100]);
    unsubscribe();
  });

  it("says up to date, not installed, when the second look finds nothing", async () => {
    checkAnswers = [found(), [{ event: "Answer", data: null }]];
    await updaterStore.getState().check();
    await updaterStore.getState().install();
    expect(updaterStore.getState()).toMatchObject({ status: "up-to-date", info: null });
    expect(installCalls()).toBe(0);
  });

  it("keeps the error and allows a retry of the known update, but never installs without one", async () => {
    await updaterStore.getState().install();
    expect(installCalls()).toBe(0);
    checkAnswers = [found(), found(), found(), found()];
    await updaterStore.getState().check();
    installScript = [{ event: "Error", data: "téléchargement impossible : Connection reset by peer" }];
    await updaterStore.getState().install();
    expect(updaterStore.getState()).toMatchObject({
      status: "error",
      error: "Le téléchargement ou l’installation de la mise à jour n’a pas abouti.",
      failedStep: "install",
      info: { version: "1.1.0" },
    });
    // A refused file's reason is the host's own French, shown as it comes.
    const refused = "Mise à jour refusée : la signature ne correspond pas au fichier de mise à jour";
    installScript = [{ event: "Error", data: refused }];
    await updaterStore.getState().install();
    expect(updaterStore.getState()).toMatchObject({ status: "error", error: refused, failedStep: "install" });
    installScript = [{ event: "Answer", data: null }];
    await updaterStore.getState().install();
    expect(updaterStore.getState().status).toBe("ready");
    expect(installCalls()).toBe(3);
  });
});

describe("useStartupUpdateCheck", () => {
  it.each([
    ["prompt", true, 0],
    ["auto", false, 1],
  ] as const)("with the policy %s, an update found at start-up prompts=%s and installs %i times", async (policy, prompts, installs) => {
    settingsStore.getState().setUpdateStartupPolicy(policy);
    checkAnswers = [found(), found()];
    const { unmount } = renderHook(() => useStartupUpdateCheck());
    await vi.waitFor(() => expect(updaterStore.getState().status).toBe(policy === "auto" ? "ready" : "available"));
    expect(updaterStore.getState().promptOpen).toBe(prompts);
    expect(installCalls()).toBe(installs);
    unmount();
  });

  it("also prompts after a later manual check finds an update", async () => {
    settingsStore.getState().setUpdateStartupPolicy("prompt");
    const { unmount } = renderHook(() => useStartupUpdateCheck());
    await vi.waitFor(() => expect(updaterStore.getState().status).toBe("up-to-date"));
    expect(updaterStore.getState().promptOpen).toBe(false);
    checkAnswers = [found()];
    await updaterStore.getState().check();
    expect(updaterStore.getState().promptOpen).toBe(true);
    unmount();
  });
});
