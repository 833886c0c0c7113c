#!/usr/bin/env bash
# Starts Tomelet under a virtual X server of 1366 x 768 (a small laptop screen),
# saves a screenshot of its dialog and ends it. The picture is for looking at (Korean
# texts legible, the whole frame on the screen); it is not committed.
# Usage: scripts/screenshot.sh [output.png] [font DPI]   (TOMELET_APP picks another build)
# The font DPI (96 unless given; 120 and 144 are a desktop's 125% and 150% text sizes)
# becomes the X server's Xft.dpi, by which Qt scales the program as on such a desktop.
set -euo pipefail
cd "$(dirname "$0")/.."
app=${TOMELET_APP:-build/default/app/tomelet}
out=${1:-build/tomelet-dialog.png}
dpi=${2:-96}
if ! [[ $dpi =~ ^[1-9][0-9]*$ ]]; then
  echo "screenshot.sh: the font DPI is a whole number, not '$dpi'" >&2
  exit 2
fi
if [ ! -x "$app" ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default --target tomelet
fi
mkdir -p "$(dirname "$out")"
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
# A configuration folder of its own, so the user's settings are neither read nor written.
# The server must not reset when xprop disconnects: that would drop the DPI it set.
xvfb-run -a -s "-screen 0 1366x768x24 -noreset" bash -c '
  xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$4"
  XDG_CONFIG_HOME="$1" QT_QPA_PLATFORM=xcb "$2" &
  pid=$!
  sleep "${TOMELET_SHOT_DELAY:-3}"
  import -window root "$3"
  # Without a window manager there is no title bar: print the title and the size instead.
  for w in $(LC_ALL=C.UTF-8 xwininfo -root -children | awk "/Tomelet/ {print \$1}"); do
    LC_ALL=C.UTF-8 xprop -id "$w" _NET_WM_NAME 2>/dev/null
    LC_ALL=C.UTF-8 xwininfo -id "$w" | awk "/Absolute|Width|Height/"
  done
  kill "$pid"
  wait "$pid" 2>/dev/null || true
' screenshot "$config" "$(realpath "$app")" "$(realpath -m "$out")" "$dpi"
echo "$out"
