// Every HTTP route of the local backend. An area of the contract lives in its
// own file and adds its table here.
import type { Route } from "../http.ts";
import type { UpgradeRoute } from "../server.ts";
import { authRoutes } from "./auth.ts";
import { devControlRoutes } from "./dev-control.ts";
import { recognitionRoutes, recognitionUpgrade } from "./recognition.ts";
import { workspaceRoutes } from "./workspaces.ts";

export const allRoutes: Route[] = [...authRoutes, ...workspaceRoutes, ...recognitionRoutes, ...devControlRoutes];

export const allUpgrades: UpgradeRoute[] = [recognitionUpgrade];
