// The microphones the web view can list, for the settings and the other
// screens that offer a choice. A listing superseded by a newer one, or ending
// after unmount, changes nothing.
import { useCallback, useEffect, useRef, useState } from "react";
import { isPermissionDeniedError, MIC_UNAVAILABLE_TEXT } from "./capture-types";

export interface AudioInputDevice {
  deviceId: string;
  label: string;
  kind: "audioinput";
}

export interface AudioInputDevicesState {
  devices: AudioInputDevice[];
  error: string | null;
  denied: boolean;
  loading: boolean;
  retry(): void;
}

export function useAudioInputDevices(): AudioInputDevicesState {
  const media = typeof navigator === "undefined" ? undefined : navigator.mediaDevices;
  const [devices, setDevices] = useState<AudioInputDevice[]>([]);
  const [error, setError] = useState<string | null>(media ? null : MIC_UNAVAILABLE_TEXT);
  const [denied, setDenied] = useState(false);
  const [loading, setLoading] = useState(media !== undefined);
  const serial = useRef(0);

  const load = useCallback(async () => {
    if (!media) return;
    const mine = ++serial.current;
    setLoading(true);
    try {
      const probe = await media.getUserMedia({ audio: true });
      for (const track of probe.getTracks()) track.stop();
      const listed = (await media.enumerateDevices())
        .filter((device) => device.kind === "audioinput")
        .map((device) => ({ deviceId: device.deviceId, label: device.label, kind: "audioinput" as const }));
      if (mine !== serial.current) return;
      setDevices(listed);
      setError(null);
      setDenied(false);
    } catch (failure) {
      if (mine !== serial.current) return;
      setDenied(isPermissionDeniedError(failure));
      setError((failure instanceof Error && failure.message) || "Impossible de lister les microphones");
    } finally {
      if (mine === serial.current) setLoading(false);
    }
  }, [media]);

  useEffect(() => {
    if (!media) return;
    void load();
    const onChange = () => void load();
    media.addEventListener?.("devicechange", onChange);
    return () => {
      // Anything still in flight belongs to a page that is gone.
      serial.current += 1;
      media.removeEventListener?.("devicechange", onChange);
    };
  }, [media, load]);

  return { devices, error, denied, loading, retry: () => void load() };
}
