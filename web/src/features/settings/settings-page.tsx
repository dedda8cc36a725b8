import { useNavigate, useOutletContext } from "react-router";
import { isMobileBrowser } from "@/shared/session";
import { MobileSettings } from "./mobile-settings";
import { getSettingsSurface } from "./native-info";
import { SettingsPanel } from "./settings-panel";
import type { OpenAuth } from "./settings-pane-content";

// The layout hands its pages an `openAuth`; the page also works outside the layout.
interface MaybeLayoutContext {
  openAuth?: () => void;
}

export function SettingsPage() {
  const navigate = useNavigate();
  const context = useOutletContext<MaybeLayoutContext | undefined>();
  const onOpenAuth: OpenAuth = (mode) => {
    if (mode === "register" && context?.openAuth) context.openAuth();
    else navigate("/login");
  };
  if (isMobileBrowser()) return <MobileSettings onOpenAuth={onOpenAuth} />;
  return (
    <div className="h-full min-h-0 p-4">
      <div className="h-full min-h-[32rem] overflow-hidden rounded-2xl border border-border bg-card">
        <SettingsPanel surface={getSettingsSurface()} onClose={() => navigate("/")} onOpenAuth={onOpenAuth} />
      </div>
    </div>
  );
}
