#!/usr/bin/env bash
# Fails, naming what it found, when a platform-free archive refers to a
# symbol that the Linux backends define or to a system library's function,
# or when a platform-free executable needs a system library behind a
# backend.
#
#   check_no_linux_backend.sh NM READELF BACKENDS_ARCHIVE [--archives FILE...] [--executables FILE...]
set -euo pipefail
export LC_ALL=C
nm=$1 readelf=$2 backends=$3
shift 3

# Xlib and its extensions (XTEST, XFIXES, X-Resource), xkbcommon, PulseAudio, libsoup, libsecret,
# dbusmenu, hidapi, GTK and GDK, WebKit, GLib and GIO, AT-SPI.
system_functions='^(X[A-Z]|xkb_|pa_|soup_|secret_|dbusmenu_|hid_|gtk_|gdk_|webkit_|g_|atspi_)'
system_libraries='^lib(X11|Xtst|Xfixes|XRes|xkbcommon|pulse|soup|secret|dbusmenu|hidapi|gtk|gdk|webkit2gtk|javascriptcoregtk|gio|glib|gobject|atspi)'

defined=$(mktemp)
trap 'rm -f "$defined"' EXIT
"$nm" -C -g --defined-only "$backends" | sed -n 's/^[0-9a-f]* [TDBR] //p' | sort -u >"$defined"
if [[ ! -s $defined ]]; then
  echo "the backends archive $backends cannot be read"
  exit 2
fi

failed=0
report() {  # FILE, then what it refers to, one per line on standard input
  local found
  found=$(sort -u | paste -sd, - | sed 's/,/, /g')
  if [[ -n $found ]]; then
    echo "$1: $found"
    failed=1
  fi
}

mode=
for file in "$@"; do
  case $file in
    --archives | --executables) mode=$file; continue ;;
  esac
  if [[ ! -r $file ]]; then
    echo "$file cannot be read"
    exit 2
  fi
  if [[ $mode == --archives ]]; then
    undefined=$("$nm" -C -u "$file" | sed -n 's/^ *U //p' | sort -u)
    { comm -12 - "$defined" <<<"$undefined"; grep -E "$system_functions" <<<"$undefined" || true; } | report "$file"
  else
    "$readelf" -d "$file" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | { grep -E "$system_libraries" || true; } |
      report "$file"
  fi
done

if ((failed)); then
  echo "Part modules and their unit tests must reach the system only through platform/ (see app/linux_backends.h)"
  exit 1
fi
echo "no Linux backend reached"
