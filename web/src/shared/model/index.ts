// The dictation session model that several features read: what the user
// dictates in, one activity on one surface, and who holds an occupancy slot.

export {
  recordModeForMode,
  isRewriteRecordMode,
  occupancySlotForMode,
  type DictationMode,
  type RecordMode,
  type OccupancySlot,
  type ActivitySurface,
} from "./modes";
export {
  createActivity,
  composeActivityText,
  applyActivityText,
  stopActivity,
  canWriteLiveText,
  type Activity,
  type ActivityStatus,
  type LiveTextPhase,
  type NewActivityFields,
} from "./activity";
export {
  OCCUPANCY_CONFLICT_MESSAGE,
  toWireOccupant,
  fromWireOccupant,
  decideClaim,
  type Occupant,
  type WireOccupant,
  type ClaimResult,
  type OccupancyStore,
} from "./occupant";
