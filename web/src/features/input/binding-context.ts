// What the bindings act on: the main layout's dictation actions.
export interface UnifiedPushToTalk {
  press: (startOverride?: () => unknown) => void;
  release: () => void;
  cancel: () => void;
}

export interface BindingContext {
  toggle: () => void;
  switchMode: (source?: string) => void;
  pushToTalkDown: () => void;
  pushToTalkUp: () => void;
  unifiedPushToTalk?: UnifiedPushToTalk;
  ambient?: { toggle: () => void };
}
