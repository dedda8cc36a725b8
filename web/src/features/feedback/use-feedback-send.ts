import { useCallback, useRef, useState } from "react";
import { feedbackFieldsFor, sendFeedbackReport, type ReportType } from "./feedback-report";

/**
 * One send at a time of a form's message; the message stays with the form.
 * `reset` starts a new form: a send still on its way no longer holds it.
 */
export function useFeedbackSend() {
  const [sending, setSending] = useState(false);
  const form = useRef(0);
  const send = useCallback(async (type: ReportType, message: string): Promise<void> => {
    const mine = form.current;
    setSending(true);
    try {
      await sendFeedbackReport(feedbackFieldsFor(type, message));
    } finally {
      if (form.current === mine) setSending(false);
    }
  }, []);
  const reset = useCallback(() => {
    form.current += 1;
    setSending(false);
  }, []);
  return { sending, send, reset };
}
