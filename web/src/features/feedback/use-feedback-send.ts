import { useCallback, useState } from "react";
import { feedbackFieldsFor, sendFeedbackReport, type ReportType } from "./feedback-report";

/** One send at a time of a form's message; the message stays with the form. */
export function useFeedbackSend() {
  const [sending, setSending] = useState(false);
  const send = useCallback(async (type: ReportType, message: string): Promise<void> => {
    setSending(true);
    try {
      await sendFeedbackReport(feedbackFieldsFor(type, message));
    } finally {
      setSending(false);
    }
  }, []);
  return { sending, send };
}
