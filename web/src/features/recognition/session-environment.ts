// The recognition client's wiring in the application: the backend's WebSocket
// origin, the session's credentials and the page's WebSocket.
import { apiWebSocketUrl, authStore, getDeviceInstanceId, getDeviceKind } from "@/shared/session";
import type { RecognitionConnectOptions, RecognitionEnvironment, RecognitionSocket } from "./recognition-client";

export const RECOGNITION_SOCKET_PATH = "/ws/voice-recognition";

export function recognitionSocketUrl(options: RecognitionConnectOptions): string {
  const { accessToken, anonId } = authStore.getState();
  const query = new URLSearchParams();
  query.set("device", options.device ?? getDeviceKind());
  query.set("device_instance", getDeviceInstanceId());
  if (accessToken) query.set("token", accessToken);
  else if (anonId) query.set("anon_session_id", anonId);
  if (options.session) query.set("session", options.session);
  return `${apiWebSocketUrl(RECOGNITION_SOCKET_PATH)}?${query.toString()}`;
}

export function sessionRecognitionEnvironment(): RecognitionEnvironment {
  return {
    socketUrl: recognitionSocketUrl,
    credentials: () => {
      const { accessToken, anonId } = authStore.getState();
      return { accessToken, anonId };
    },
    ensureAnonymousSession: () => authStore.getState().ensureAnonymousSession(),
    renewAnonymousSession: async () => {
      const before = authStore.getState().anonId;
      const renewed = await authStore.getState().refreshAnonymousSession();
      return renewed !== null && renewed !== before;
    },
    createSocket: (url) => new WebSocket(url) as unknown as RecognitionSocket,
  };
}
