// Every HTTP route of the local backend. An area of the contract lives in its
// own file and adds its table here.
import type { Route } from "../http.ts";
import type { UpgradeRoute } from "../server.ts";
import { aiRoutes } from "./ai.ts";
import { authRoutes } from "./auth.ts";
import { chatRoutes } from "./chat.ts";
import { clockRoutes } from "./clock.ts";
import { dataEventRoutes } from "./data-events.ts";
import { dataSocketRoutes, dataSocketUpgrade } from "./data-socket.ts";
import { devControlRoutes } from "./dev-control.ts";
import { dictionaryRoutes } from "./dictionary.ts";
import { documentRoutes } from "./documents.ts";
import { historyDevRoutes, historyRoutes } from "./history.ts";
import { libraryRoutes } from "./library.ts";
import { occupancyRoutes } from "./occupancy.ts";
import { presenceRoutes } from "./presence.ts";
import { recognitionRoutes, recognitionUpgrade } from "./recognition.ts";
import { reportRoutes } from "./reports.ts";
import { remoteRoutes } from "./remote.ts";
import { updateFeedRoutes } from "./update-feed.ts";
import { workspaceRoutes } from "./workspaces.ts";

export const allRoutes: Route[] = [
  ...authRoutes,
  ...workspaceRoutes,
  ...recognitionRoutes,
  ...occupancyRoutes,
  ...aiRoutes,
  ...chatRoutes,
  ...dataEventRoutes,
  ...dataSocketRoutes,
  ...clockRoutes,
  ...updateFeedRoutes,
  ...documentRoutes,
  ...historyRoutes,
  ...libraryRoutes,
  ...reportRoutes,
  ...presenceRoutes,
  ...remoteRoutes,
  ...dictionaryRoutes,
  ...devControlRoutes,
  ...historyDevRoutes,
];

export const allUpgrades: UpgradeRoute[] = [recognitionUpgrade, dataSocketUpgrade];
