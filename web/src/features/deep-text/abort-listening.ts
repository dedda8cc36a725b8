// Giving up on listening for an instruction: the microphone stops first, then
// the recording is dropped so nothing of it is transcribed.
export function createAbortListening(
  capture: { stop(): Promise<unknown> | unknown },
  client: { discardRecording(): Promise<unknown> | unknown },
): () => Promise<void> {
  return async () => {
    try {
      await capture.stop();
    } catch (error) {
      console.warn("[tolvek] arrêt du micro (abandon d’écoute) KO", error);
    }
    await client.discardRecording();
  };
}
