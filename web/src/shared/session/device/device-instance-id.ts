import { readItem, writeItem } from "../storage/web-storage";

export const DEVICE_INSTANCE_ID_KEY = "tolvek_device_instance_id";

let deviceInstanceId: string | null = null;

function generateId(): string {
  try {
    if (typeof globalThis.crypto?.randomUUID === "function") return globalThis.crypto.randomUUID();
  } catch {
    // insecure context: fall through
  }
  return `dev-${Date.now()}-${Math.random().toString(36).slice(2, 10).padEnd(8, "0")}`;
}

/**
 * The id of this installation. Kept in both web storages so that wiping one
 * of them does not make the installation look like a new device.
 */
export function getDeviceInstanceId(): string {
  if (deviceInstanceId) return deviceInstanceId;
  const local = readItem(DEVICE_INSTANCE_ID_KEY, "local");
  const session = readItem(DEVICE_INSTANCE_ID_KEY, "session");
  if (local) {
    writeItem(DEVICE_INSTANCE_ID_KEY, local, "session");
    deviceInstanceId = local;
  } else if (session) {
    writeItem(DEVICE_INSTANCE_ID_KEY, session, "local");
    deviceInstanceId = session;
  } else {
    deviceInstanceId = generateId();
    writeItem(DEVICE_INSTANCE_ID_KEY, deviceInstanceId, "local");
    writeItem(DEVICE_INSTANCE_ID_KEY, deviceInstanceId, "session");
  }
  return deviceInstanceId;
}
