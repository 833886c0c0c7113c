#!/usr/bin/env bash
# Installs what is missing, builds Tomelet and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
app=build/default/app/tomelet
if [ -x "$app" ]; then
  exec "$app" "$@"
fi
echo "Tomelet's libraries are built; the dialog program is not part of this build yet."
