import { createContext, useContext, type ComponentType, type ReactNode } from "react";
import type { SettingsPaneId, SettingsSurface } from "../panes";

export type OpenAuth = (mode: "login" | "register") => void;

export interface SettingsPaneProps {
  surface: SettingsSurface;
  onClose?: () => void;
  onOpenAuth?: OpenAuth;
}

/**
 * The component of each pane. The application hands the whole map to the
 * panel, since many panes act through other features that the settings do
 * not know; a pane without a component shows an empty body.
 */
export type SettingsPaneMap = Partial<Record<SettingsPaneId, ComponentType<SettingsPaneProps>>>;

const PaneMapContext = createContext<SettingsPaneMap>({});

export function SettingsPaneMapProvider({ panes, children }: { panes: SettingsPaneMap; children: ReactNode }) {
  return <PaneMapContext.Provider value={panes}>{children}</PaneMapContext.Provider>;
}

export function useSettingsPaneMap(): SettingsPaneMap {
  return useContext(PaneMapContext);
}
