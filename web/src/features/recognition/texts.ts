// Every text the recognition client shows or logs, in one place.

export const RECOGNITION_TEXTS = {
  authMissing: "Session de dictée indisponible (authentification manquante)",
  unreachable: "Service de dictée injoignable, réessayez",
  openTimeout: "Délai dépassé à l’ouverture de la connexion de dictée",
  openError: "Erreur de connexion au service de reconnaissance vocale",
  openClosed: "Connexion au service de reconnaissance vocale fermée",
  resumeLinkLost: "Connexion retombée pendant la reprise",
  resumeNoAck: "Pas d’accusé de reprise du serveur",
  notConnected: "Service de dictée non connecté : vérifiez votre connexion réseau puis relancez la dictée.",
  reconnectBudget:
    "Connexion au serveur de dictée impossible depuis 40 s : vérifiez votre réseau. La dictée est interrompue ; la partie déjà transmise reste disponible dans l’historique.",
  resumeRejected:
    "La dictée n’a pas pu reprendre après la coupure réseau (session expirée côté serveur). La partie déjà transmise reste disponible dans l’historique ; relancez une dictée.",
  reconnectCancelled: "reconnexion annulée",
  /** The page let go of the client while something still waited on it. */
  disconnected: "Dictée interrompue : la connexion au service de dictée a été fermée.",
  discarded: "Enregistrement abandonné",
  noSession: "Aucune session d’enregistrement active",
  nothingToTranscribe: "Aucun enregistrement à transcrire. Relancez l’écoute.",
  noSound:
    "Aucun son n’a été transmis pendant la dictée : le micro n’a rien capté. Causes fréquentes : Tolvek en arrière-plan (dictée dans Chrome/Notes), ou un onglet Chrome qui monopolise le micro. Fermez le micro des sites ouverts dans Chrome, puis réessayez.",
  recordingLimit:
    "Réseau trop lent : la mémoire d’attente audio est pleine (~13 min non transmises). L’enregistrement a été arrêté ; l’audio déjà capté est conservé et va être transcrit. Vérifiez votre réseau avant de relancer une dictée.",
  transcriptionCut:
    "La connexion au serveur a été coupée pendant la transcription. L’enregistrement est conservé : relancez la transcription depuis l’historique.",
  transcriptionTooLong:
    "La transcription dépasse 10 minutes et a été abandonnée. L’enregistrement est conservé : relancez la transcription depuis l’historique.",
  transcriptionSilent:
    "La transcription ne répond plus (aucune nouvelle du serveur depuis 90 s). L’enregistrement est conservé : relancez la transcription depuis l’historique.",
  transcriptionFailed: "Échec de la transcription",
  serverError: "Erreur du service de reconnaissance vocale",
  superseded: "Ce compte est utilisé sur un autre appareil du même type.",
  audioExpired: "Audio supprimé",
  keptAudioNoSession: "Session audio introuvable pour relancer la transcription.",
  keptAudioEmpty: "Le serveur n’a pas pu transcrire l’audio conservé. Réessayez dans un instant.",
  keptAudioTimeout:
    "Le serveur n’a pas pu transcrire l’audio en cache (timeout). L’audio est encore disponible : vous pouvez réessayer, ou dicter à nouveau.",
} as const;

/** What the user reads when the socket closes while no recording runs. */
export function wsCloseMessage(code: number): string {
  if (code === 1006) {
    return "Connexion au service de dictée interrompue (réseau instable ou poste en veille). Elle sera rétablie au prochain démarrage de dictée.";
  }
  return `Le service de dictée a fermé la connexion (code ${code}). Elle sera rétablie au prochain démarrage de dictée.`;
}

export class ResumeRejectedError extends Error {
  constructor(readonly code?: string) {
    super(RECOGNITION_TEXTS.resumeRejected);
    this.name = "ResumeRejectedError";
  }
}

export class ReconnectCancelledError extends Error {
  constructor() {
    super(RECOGNITION_TEXTS.reconnectCancelled);
    this.name = "ReconnectCancelledError";
  }
}

export class AudioExpiredError extends Error {
  constructor(message: string = RECOGNITION_TEXTS.audioExpired) {
    super(message);
    this.name = "AudioExpiredError";
  }
}
