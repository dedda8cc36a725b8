// The window's one consultation owner, built once on import: every screen
// (document rail, home tab, widget, history record) reads its state and sends
// it actions through `useAmbientConsultation`. Here it is tied to the window:
// the widget it hands a toggle to, this computer's seat, the account changes
// and the recovery record of each account.
import {
  ambientStore,
  createWindowConsultationOwner,
  getPageDelivery,
  installConsultationOwner,
  releaseConsultationSeat,
  thisConsultationWindow,
} from "@/features/dictation";
import { onStorageScopeChange, registerSessionParticipant } from "@/shared/session";

type WidgetOpener = () => Promise<void>;
let widgetOpener: WidgetOpener | null = null;

/** The main window shows the consultation widget through this; without one, the toggle starts here. */
export function registerAmbientWidgetOpener(opener: WidgetOpener | null): void {
  widgetOpener = opener;
}

const owner = createWindowConsultationOwner({ showWidget: () => widgetOpener?.() ?? null });
installConsultationOwner(owner);

// The seat is held while this window's consultation listens or generates;
// one left by this window's previous page is given back now.
releaseConsultationSeat(thisConsultationWindow());
ambientStore.subscribe(({ status }) => {
  if (status !== "listening" && status !== "generating") releaseConsultationSeat(thisConsultationWindow());
});

// A sign-out or a switch stops the consultation of the account that leaves
// and clears it from the screens; an observation held for a document of that
// account is not given to the next one's.
registerSessionParticipant({
  name: "consultation",
  clearMemory: () => {
    getPageDelivery().forgetPendingObservation();
    void owner.leaveAccount();
  },
});

// A page that goes away closes its microphone itself: the host stops a
// window's captures only once the next page is there.
globalThis.addEventListener?.("pagehide", () => owner.leavePage());

// The recovery record is the scope's: it is read once the scope is known, and again for each account that signs in.
onStorageScopeChange((scope) => {
  if (scope) owner.recover();
});
