// For tests: this feature's index.ts and what only tests use of it.
export * from "./index";
export { OccupancyClient } from "./occupancy/occupancy-client";
export { ChatTitleGenerator } from "./title/auto-title";
export { locateEdit } from "@/shared/lib";
export { AmbientObservationService } from "./ai/observation-service";
