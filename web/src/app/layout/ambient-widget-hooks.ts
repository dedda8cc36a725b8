// The main window's two links with the consultation widget: the widget
// follows the settings, and an observation it finished opens a document here.
import { useEffect, useRef } from "react";
import { useNavigate } from "react-router";
import { useStore } from "zustand";
import { createBlankDocument, documentErrorMessage, documentsStore } from "@/features/documents";
import { settingsStore } from "@/features/settings";
import {
  AMBIENT_WIDGET_DELIVER_DOCUMENT_EVENT,
  applyAmbientWidgetPosition,
  consumeAmbientWidgetDeliverPending,
  deliveryFrom,
  emitAmbientWidgetSettings,
  hideAmbientWidget,
  isAmbientWidgetView,
  showAmbientWidget,
  showAmbientWidgetMainWindow,
  takeDelivery,
  type AmbientDelivery,
} from "@/features/widget";
import { isDesktopApp } from "@/shared/session";
import { listen } from "@/shared/shell";
import { toast } from "@/shared/ui";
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
    return whenSettingsRestored(() => void emitAmbientWidgetSettings({ movable, blurUnfocused, shortcut, position, ambientTeleconsultation }));
  }, [active, movable, blurUnfocused, shortcut, position, ambientTeleconsultation]);
}

/**
 * Takes each observation the widget hands over, once, into the open document
 * or a new one. The widget's stored copy is taken at mount too: an event sent
 * while this window was loading is heard by nobody.
 */
export function useAmbientDeliveryBridge(): void {
  const navigate = useNavigate();
  const navigateRef = useRef(navigate);
  navigateRef.current = navigate;

  useEffect(() => {
    if (isAmbientWidgetView()) return;
    let opening = false;
    let live = true;
    const opener = () => {
      if (pageDelivery.flushPendingObservation() || opening) return;
      opening = true;
      createBlankDocument().then(
        (record) => {
          opening = false;
          documentsStore.getState().upsertDocument(record);
          if (!live || pageDelivery.flushPendingObservation()) return;
          void navigateRef.current(`/documents/${encodeURIComponent(record.id)}`);
        },
        (error: unknown) => {
          opening = false;
          toast({ title: "Création impossible", description: documentErrorMessage(error), variant: "destructive" });
        },
      );
    };
    pageDelivery.setPendingObservationOpener(opener);

    const deliver = (delivery: AmbientDelivery) => {
      if (!takeDelivery(delivery)) return;
      if (!pageDelivery.deliverOrStashObservation(delivery.observationText, delivery.recordId)) pageDelivery.openDocumentForPendingObservation();
    };
    const takeStored = () => {
      const stored = consumeAmbientWidgetDeliverPending();
      if (stored) deliver(stored);
    };
    takeStored();

    let unlisten: (() => void) | null = null;
    if (isDesktopApp()) {
      listen(AMBIENT_WIDGET_DELIVER_DOCUMENT_EVENT, (event) => {
        void showAmbientWidgetMainWindow();
        const delivery = deliveryFrom(event.payload);
        if (delivery) deliver(delivery);
        // The stored copy of this hand-off goes with it (a repeat by its id); another one is taken too.
        takeStored();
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
      unlisten?.();
      pageDelivery.setPendingObservationOpener(null);
    };
  }, []);
}
