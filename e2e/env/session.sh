# Sourced by the end-to-end runners: starts a private desktop session
# (Xvfb, D-Bus session bus, AT-SPI bus, xfwm4 with its compositor, a tray
# watcher-free session, PulseAudio with a null sink and a virtual
# microphone) and stops every process it started when the shell exits.
#
# Exports DISPLAY, DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR, XDG_DATA_HOME,
# XDG_CONFIG_HOME, HOME-independent state under $E2E_ROOT.
#
# e2e_start_backend (for the suites that talk to a server) adds the local
# backend on its default ports; e2e_default_browser makes the session's
# default browser a recorder of the addresses it is asked to open.

E2E_ROOT=$(mktemp -d /tmp/tolvek-e2e.XXXXXX)
export E2E_ROOT
E2E_PIDS=()

e2e_cleanup() {
  local pid
  for ((i=${#E2E_PIDS[@]}-1; i>=0; i--)); do
    pid=${E2E_PIDS[i]}
    kill "$pid" 2>/dev/null
  done
  sleep 0.3
  for pid in "${E2E_PIDS[@]}"; do kill -9 "$pid" 2>/dev/null; done
  [[ -n "${E2E_KEEP:-}" ]] || rm -rf "$E2E_ROOT"
}
trap e2e_cleanup EXIT

e2e_free_display() {
  local n
  for n in $(seq 90 140); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || { echo "$n"; return; }
  done
  return 1
}

e2e_start_x() {
  local n
  n=$(e2e_free_display)
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp +extension RANDR >"$E2E_ROOT/xvfb.log" 2>&1 &
  E2E_PIDS+=($!)
  export DISPLAY=":$n"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.1; done
  echo "e2e: Xvfb did not start" >&2; return 1
}

e2e_start_dbus() {
  export XDG_RUNTIME_DIR="$E2E_ROOT/runtime"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  local out
  # Services the bus starts (the window manager's settings daemon) keep their
  # files in the session's own folder.
  mkdir -p "$E2E_ROOT/config"
  out=$(XDG_CONFIG_HOME="$E2E_ROOT/config" dbus-daemon --session --fork --print-address=1 --print-pid=1 --address="unix:path=$XDG_RUNTIME_DIR/bus")
  export DBUS_SESSION_BUS_ADDRESS=$(echo "$out" | sed -n 1p)
  E2E_PIDS+=("$(echo "$out" | sed -n 2p)")
  # The accessibility bus starts on demand through the session bus.
  export NO_AT_BRIDGE=0 GTK_A11Y=atspi
}

# A keyring of its own, unlocked, so that stored tokens survive a restart of
# the application as they do on a desktop.
e2e_start_keyring() {
  command -v gnome-keyring-daemon >/dev/null || return 0
  mkdir -p "$XDG_DATA_HOME/keyrings"
  (echo -n "tolvek-e2e" | gnome-keyring-daemon --foreground --unlock --components=secrets \
     >"$E2E_ROOT/keyring.env" 2>"$E2E_ROOT/keyring.log") &
  E2E_PIDS+=($!)
  for _ in $(seq 50); do
    gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
      --method org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "e2e: keyring did not start (tokens will stay in memory)" >&2
}

e2e_start_wm() {
  mkdir -p "$E2E_ROOT/config"
  XDG_CONFIG_HOME="$E2E_ROOT/config" xfwm4 --compositor=on --replace >"$E2E_ROOT/xfwm4.log" 2>&1 &
  E2E_PIDS+=($!)
  for _ in $(seq 50); do
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then return 0; fi
    sleep 0.1
  done
  echo "e2e: xfwm4 did not start" >&2; return 1
}

e2e_start_pulse() {
  mkdir -p "$E2E_ROOT/pulse"
  cat >"$E2E_ROOT/pulse/default.pa" <<PA
load-module module-native-protocol-unix
load-module module-null-sink sink_name=speakers sink_properties=device.description=Haut-parleurs
load-module module-null-sink sink_name=micfeed sink_properties=device.description=Alimentation
load-module module-remap-source source_name=virtual_mic master=micfeed.monitor source_properties=device.description=Micro_virtuel
set-default-sink speakers
set-default-source virtual_mic
PA
  PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse" pulseaudio -n -F "$E2E_ROOT/pulse/default.pa" \
    --exit-idle-time=-1 --disallow-exit --use-pid-file=no --daemonize=no \
    --log-target=file:"$E2E_ROOT/pulse/pulse.log" &
  E2E_PIDS+=($!)
  export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
  local ready=
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && { ready=1; break; }; sleep 0.1; done
  [[ -n $ready ]] || { echo "e2e: pulseaudio did not start" >&2; return 1; }
  # A null sink that nothing plays into renders in blocks of two seconds, so
  # a recording opened on the virtual microphone would wait up to that long
  # for its first sound, as no sound card makes it wait. A silent stream in
  # blocks of 10 ms keeps the feed ticking as a microphone does; the speech
  # the suites play mixes into it.
  pacat --playback --raw --device=micfeed --latency-msec=10 \
    --client-name=horloge-micro --stream-name=horloge-micro </dev/zero >"$E2E_ROOT/pulse/clock.log" 2>&1 &
  E2E_PIDS+=($!)
}

e2e_isolate_dirs() {
  export XDG_DATA_HOME="$E2E_ROOT/data" XDG_CONFIG_HOME="$E2E_ROOT/config" XDG_CACHE_HOME="$E2E_ROOT/cache"
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
}

# The local backend on the ports a default build of the web UI expects: the
# API on 8787, the account hub on 5173, the web application (web/dist) on 5174.
e2e_start_backend() {
  local port=${TOLVEK_DEV_BACKEND_PORT:-8787}
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "e2e: port $port already taken: the suites will talk to whatever listens there" >&2
    return 0
  fi
  (cd tools/dev-backend && exec node --import tsx src/main.ts) >"$E2E_ROOT/backend.log" 2>&1 &
  E2E_PIDS+=($!)
  export TOLVEK_E2E_BACKEND="http://localhost:$port"
  for _ in $(seq 200); do
    grep -q 'application web on' "$E2E_ROOT/backend.log" 2>/dev/null && return 0
    grep -q '^dev-backend: ' "$E2E_ROOT/backend.log" 2>/dev/null && break
    sleep 0.1
  done
  echo "e2e: the local backend did not start:" >&2
  cat "$E2E_ROOT/backend.log" >&2
  return 1
}

# A "browser" that writes each address it is given to a line of
# $TOLVEK_E2E_BROWSER_LOG (inherited from whoever opens it), made the handler
# of http and https. Its entry lives in a data directory of the session rather
# than in XDG_DATA_HOME, so that applications started with a profile of their
# own still find it.
e2e_default_browser() {
  local share="$E2E_ROOT/share"
  mkdir -p "$share/applications"
  cat >"$share/e2e-browser" <<SH
#!/bin/sh
printf '%s\n' "\$1" >>"\${TOLVEK_E2E_BROWSER_LOG:-$E2E_ROOT/opened-urls}"
SH
  chmod +x "$share/e2e-browser"
  cat >"$share/applications/e2e-browser.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Navigateur enregistreur
Exec=$share/e2e-browser %u
MimeType=x-scheme-handler/http;x-scheme-handler/https;
NoDisplay=true
DESKTOP
  cat >"$XDG_CONFIG_HOME/mimeapps.list" <<LIST
[Default Applications]
x-scheme-handler/http=e2e-browser.desktop
x-scheme-handler/https=e2e-browser.desktop
LIST
  export XDG_DATA_DIRS="$share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
}

e2e_start_session() {
  e2e_isolate_dirs
  e2e_start_x
  e2e_start_dbus
  e2e_start_keyring
  e2e_start_wm
  e2e_start_pulse
  e2e_default_browser
}
