import { SettingsPaneMapProvider } from "@/features/settings";
import { Toaster } from "@/shared/ui";
import { useSessionBootstrap } from "./hooks/use-session-bootstrap";
import { useThemeClass } from "./hooks/use-theme-class";
import { AppRoutes } from "./routes";
import { SETTINGS_PANE_MAP } from "./settings-panes";

export function App() {
  useThemeClass();
  useSessionBootstrap();
  return (
    <>
      <SettingsPaneMapProvider panes={SETTINGS_PANE_MAP}>
        <AppRoutes />
      </SettingsPaneMapProvider>
      <Toaster />
    </>
  );
}
