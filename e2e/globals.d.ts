// What the suites' pages carry on window: the host's bridge (or a suite's
// stand-in for it) and the hooks a suite installs in its own page. Only for
// the type check of the suites; nothing imports this file.
interface Window {
  __TOLVEK_BRIDGE__?: {
    readonly label?: string | null;
    invoke(name: string, args?: any): Promise<unknown>;
    listen(event: string, handler: (event: { event: string; id: number; payload: unknown }) => void): () => void;
  };
  __TOLVEK_FAKE__?: {
    calls: { name: string; args: unknown }[];
    emitted: { target: string | null; event: string; payload: unknown }[];
    emit(event: string, payload?: unknown): void;
    listenerCount(event: string): number;
  };
  __HUB_TEST__?: {
    state: { opened: string[]; vault: unknown; calls: string[] };
    emit(event: string, payload?: unknown): void;
    listenerCount(event: string): number;
  };
  __editorBench?: {
    mount(subject: "editor" | "plain", html: string): void;
    ready(): boolean;
    placeCaret(): void;
    samples: number[];
    work: number[];
    typedText(): number;
  };
  runCapture?: (
    ms: number,
  ) => Promise<{ headers: { rate: number; bytes: number; size: number }[]; loudest: number; peak: number; errors: string[] }>;
}
