// The consultation's own capture, recognition client, observation service and
// history: separate from the classic dictation's, so that both run at once.
import { historyApi } from "@/features/history";
import { AudioCapture, VoiceRecognitionClient } from "@/features/recognition";
import { AmbientObservationService } from "../ai/observation-service";
import { AMBIENT_CAPTURE_OWNER, type AmbientDeps } from "./pipeline";

export const ambientDeps: AmbientDeps = {
  audioCapture: new AudioCapture({ owner: AMBIENT_CAPTURE_OWNER }),
  voiceRecognition: new VoiceRecognitionClient(),
  observation: new AmbientObservationService(),
  history: historyApi,
};
