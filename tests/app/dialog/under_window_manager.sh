#!/usr/bin/env bash
# Runs a test program under a virtual X server with a real window manager (openbox),
# which puts its own frame around a window a while after the window is shown. The
# window manager keeps a strip along the bottom of the screen free, as a panel does,
# and draws its title bars in a font of the given size (29 points: a 54-pixel bar).
# Usage: under_window_manager.sh WIDTHxHEIGHT FONT_DPI PANEL_HEIGHT TITLE_POINTS LOCALE PROGRAM [ARGS...]
set -euo pipefail
for tool in xvfb-run openbox xprop; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is missing (scripts/setup.sh installs it)"
    exit 77
  fi
done
screen=$1 dpi=$2 panel=$3 title=$4 locale=$5
shift 5
config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
# The window manager keeps its log in a home of its own.
export HOME=$config XDG_CACHE_HOME=$config/cache XDG_CONFIG_HOME=$config/config
cat >"$config/rc.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <margins><top>0</top><bottom>$panel</bottom><left>0</left><right>0</right></margins>
  <theme>
    <font place="ActiveWindow"><name>DejaVu Sans</name><size>$title</size></font>
    <font place="InactiveWindow"><name>DejaVu Sans</name><size>$title</size></font>
  </theme>
</openbox_config>
XML
xvfb-run -a -s "-screen 0 ${screen}x24 -noreset" bash -c '
  set -euo pipefail
  export LC_ALL=C.UTF-8 LANG=C.UTF-8
  config=$1 dpi=$2 locale=$3
  shift 3
  xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$dpi"
  openbox --sm-disable --config-file "$config/rc.xml" 2>/dev/null &
  wm=$!
  # A test that held the window manager up and ended early leaves it stopped.
  trap "kill $wm 2>/dev/null; kill -CONT $wm 2>/dev/null || true" EXIT
  # The window manager is there once it has set the free area (however long a loaded
  # machine takes to start it).
  until xprop -root _NET_WORKAREA 2>/dev/null | grep -q =; do
    if ! kill -0 $wm 2>/dev/null; then
      echo "the window manager ended before it set the free area" >&2
      exit 1
    fi
    sleep 0.05
  done
  # Tests may change the configuration and have the window manager read it again, or
  # hold the window manager up.
  TOMELET_WM_CONFIG="$config/rc.xml" TOMELET_WM_PID=$wm LANG=$locale LC_ALL=$locale QT_QPA_PLATFORM=xcb "$@"
' under-window-manager "$config" "$dpi" "$locale" "$@"
