// The main window's two links with the consultation widget: the widget
// follows the settings, and an observation it finished opens a document here.
import { useEffect, useRef } from "react";
import { useNavigate } from "react-router";
import { useStore } from "zustand";
import { getActiveDocumentTarget, isAmbientWidgetView, onActiveDocumentTargetChange } from "@/features/dictation";
import { createBlankDocument, documentErrorMessage, documentsStore } from "@/features/documents";
import { isRemoteAudioFromPhone, setRemoteAudioSource } from "@/features/remote";
import { settingsStore } from "@/features/settings";
import {
  AMBIENT_WIDGET_DELIVER_DOCUMENT_EVENT,
  applyAmbientWidgetPosition,
  consumeAmbientWidgetDeliverPending,
  deliveryFrom,
  forgetHandOffDocument,
  handOffDocumentFor,
  hideAmbientWidget,
  openHandOffDocument,
  showAmbientWidget,
  showAmbientWidgetMainWindow,
  isNewDelivery,
  markDeliveryHandled,
  peekAmbientWidgetDeliverPending,
  sendAmbientWidgetSettings,
  type AmbientDelivery,
} from "@/features/widget";
import { isDesktopApp, onStorageScopeChange } from "@/shared/session";
import { listen } from "@/shared/shell";
import { toast } from "@/shared/ui";
import { registerAmbientWidgetOpener } from "../wiring/ambient-consultation";
import { pageDelivery } from "../wiring/page-controller";

function whenSettingsRestored(run: () => void): () => void {
  if (settingsStore.persist.hasHydrated()) {
    run();
    return () => undefined;
  }
  return settingsStore.persist.onFinishHydration(() => run());
}

/** Shows, hides and places the widget after the settings, and sends it the settings it shows. */
export function useAmbientWidgetSync(): void {
  const visibility = useStore(settingsStore, (state) => state.ambientWidgetVisibility);
  const position = useStore(settingsStore, (state) => state.ambientWidgetPosition);
  const movable = useStore(settingsStore, (state) => state.ambientWidgetMovable);
  const blurUnfocused = useStore(settingsStore, (state) => state.ambientWidgetBlurUnfocused);
  const shortcut = useStore(settingsStore, (state) => state.shortcuts.toggleAmbient);
  const ambientTeleconsultation = useStore(settingsStore, (state) => state.ambientTeleconsultation);
  const active = isDesktopApp() && !isAmbientWidgetView();
  const positionRef = useRef(position);
  positionRef.current = position;
  const placed = useRef(false);
  const firstSend = useRef(true);

  // The ambient toggle of this window runs the consultation in the widget; it runs here when the widget cannot show.
  useEffect(() => {
    if (!active) return;
    registerAmbientWidgetOpener(async () => {
      const settings = settingsStore.getState();
      const shown = await showAmbientWidget({
        autoStart: true,
        position: settings.ambientWidgetPosition,
        forcePosition: !settings.ambientWidgetMovable,
      });
      if (!shown) throw new Error("fenêtre de consultation indisponible");
    });
    return () => registerAmbientWidgetOpener(null);
  }, [active]);

  useEffect(() => {
    if (!active) return;
    if (visibility === "always") void showAmbientWidget({ position: positionRef.current, forcePosition: true });
    else void hideAmbientWidget();
  }, [active, visibility]);

  useEffect(() => {
    if (!active) return;
    // The first placement comes with the show above.
    if (!placed.current) {
      placed.current = true;
      return;
    }
    void applyAmbientWidgetPosition(position);
  }, [active, position]);

  useEffect(() => {
    if (!active) return;
    return whenSettingsRestored(() => {
      const first = firstSend.current;
      firstSend.current = false;
      // A phone's consultation lives only as long as this window's remote
      // session: a phone mode found at start-up was left by an earlier run, and
      // would keep the widget waiting for a phone that stopped long ago.
      if (first && isRemoteAudioFromPhone()) {
        setRemoteAudioSource(false);
        void sendAmbientWidgetSettings(null);
      } else void sendAmbientWidgetSettings();
    });
  }, [active, movable, blurUnfocused, shortcut, position, ambientTeleconsultation]);
}

/**
 * Takes each observation the widget hands over, once, into the open document
 * or a new one. The widget's stored copy is read at mount too (an event sent
 * while this window was loading is heard by nobody) and stays until the
 * observation is in a document: a reload in between finds it again. The new
 * document is made once per hand-off, and its stored copy stays until that
 * document's save holding the observation came back, so a reload during the
 * creation or before the first save neither leaves a blank document behind
 * nor loses the observation.
 */
export function useAmbientDeliveryBridge(): void {
  const navigate = useNavigate();
  const navigateRef = useRef(navigate);
  useEffect(() => {
    navigateRef.current = navigate;
  });

  useEffect(() => {
    if (isAmbientWidgetView()) return;
    let live = true;
    // A page on its way out starts nothing: the next one takes the stored copy.
    let leaving = false;
    const onLeave = () => {
      leaving = true;
    };
    addEventListener("beforeunload", onLeave);
    addEventListener("pagehide", onLeave);

    /** The hand-off on its way into a document of this page. */
    let pending: AmbientDelivery | null = null;
    /** The hand-off in the document made for it, until that document is saved with it. */
    let unsaved: AmbientDelivery | null = null;
    let stopSaveWatch: (() => void) | null = null;
    const keyOf = (delivery: AmbientDelivery) => delivery.id ?? delivery.observationText;

    // The document is created here and then opened by its id: a reload
    // meanwhile stays on this page and creates nothing more.
    let creating = false;
    pageDelivery.setPendingObservationOpener(() => {
      if (pageDelivery.flushPendingObservation() || creating || leaving) return;
      // An observation of a consultation that has its document goes there, never into a new one.
      const own = pageDelivery.pendingObservationDocument();
      if (own) {
        void navigateRef.current(`/documents/${encodeURIComponent(own)}`, { state: { railTab: "consultation" } });
        return;
      }
      creating = true;
      (pending?.id ? openHandOffDocument(pending.id) : createBlankDocument()).then(
        (record) => {
          creating = false;
          documentsStore.getState().upsertDocument(record);
          if (!live || pageDelivery.flushPendingObservation()) return;
          void navigateRef.current(`/documents/${encodeURIComponent(record.id)}`, { state: { railTab: "consultation" } });
        },
        (error: unknown) => {
          creating = false;
          toast({ title: "Création impossible", description: documentErrorMessage(error), variant: "destructive" });
        },
      );
    });

    const finished = (delivery: AmbientDelivery) => {
      markDeliveryHandled(delivery);
      if (delivery.id) forgetHandOffDocument(delivery.id);
    };
    // The document made for the hand-off was blank: once a saved version of
    // it has text, the observation is kept there (the page saves what waits
    // when it goes).
    const finishOnceSaved = (delivery: AmbientDelivery, documentId: string) => {
      const saved = () => (documentsStore.getState().documentById(documentId)?.textContent.trim() ?? "") !== "";
      const done = () => {
        stopSaveWatch?.();
        stopSaveWatch = null;
        if (unsaved === delivery) unsaved = null;
        finished(delivery);
      };
      if (saved()) return done();
      stopSaveWatch?.();
      unsaved = delivery;
      stopSaveWatch = documentsStore.subscribe(() => {
        if (saved()) done();
      });
    };
    const deliveredInto = (delivery: AmbientDelivery, documentId: string | undefined) => {
      const made = delivery.id ? handOffDocumentFor(delivery.id) : null;
      if (made && documentId === made.documentId) finishOnceSaved(delivery, documentId);
      else finished(delivery);
    };

    const isRepeat = (delivery: AmbientDelivery) => [pending, unsaved].some((held) => held !== null && keyOf(held) === keyOf(delivery));
    const deliver = (delivery: AmbientDelivery) => {
      if (leaving || !isNewDelivery(delivery) || isRepeat(delivery)) return;
      if (pageDelivery.deliverOrStashObservation(delivery.observationText, delivery.recordId)) {
        deliveredInto(delivery, getActiveDocumentTarget()?.documentId);
        return;
      }
      pending = delivery;
      pageDelivery.openDocumentForPendingObservation();
    };
    const takeStored = () => {
      const stored = peekAmbientWidgetDeliverPending();
      if (stored) deliver(stored);
      else consumeAmbientWidgetDeliverPending(); // an unreadable copy is dropped
    };
    // The page's controller hands the held observation to a document as it opens (it listens first).
    const stopTarget = onActiveDocumentTargetChange((target) => {
      if (!target || !pending) return;
      const delivery = pending;
      pending = null;
      deliveredInto(delivery, target.documentId);
    });
    takeStored();
    // A window that just loaded knows its account's scope only once its session is checked.
    const stopScope = onStorageScopeChange((scope) => {
      if (scope) takeStored();
    });

    let unlisten: (() => void) | null = null;
    if (isDesktopApp()) {
      listen(AMBIENT_WIDGET_DELIVER_DOCUMENT_EVENT, (event) => {
        void showAmbientWidgetMainWindow();
        const delivery = deliveryFrom(event.payload);
        if (delivery) deliver(delivery);
        else takeStored();
      }).then(
        (stop) => {
          if (live) unlisten = stop;
          else stop();
        },
        () => undefined,
      );
    }
    return () => {
      live = false;
      removeEventListener("beforeunload", onLeave);
      removeEventListener("pagehide", onLeave);
      pageDelivery.setPendingObservationOpener(null);
      stopTarget();
      stopSaveWatch?.();
      stopScope();
      unlisten?.();
    };
  }, []);
}
