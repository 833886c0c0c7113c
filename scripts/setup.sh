#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Tomelet needs.
# Idempotent and quiet when everything is already there.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang
  libgtest-dev libgmock-dev libbenchmark-dev
  # libraries
  libjpeg62-turbo-dev libpng-dev libtiff-dev zlib1g-dev libjxr-dev
  libopenjp2-7-dev libraw-dev qt6-base-dev
  # the decode helper's system-call filter
  libseccomp-dev
  # Korean texts of Qt's own dialogs and buttons
  qt6-translations-l10n
  # test tools and fixtures
  imagemagick libjpeg-turbo-progs libjxr-tools libopenjp2-tools libtiff-tools
  zip unzip p7zip-full python3 python3-numpy python3-pil xvfb xauth tzdata
  # the dialog under a real window manager, the X tools the scripts call, and the X
  # library the tests read the window's frame with
  openbox x11-utils libxcb1-dev
  # timings of other resamplers for the benchmarks, and the weighted filters' outside check
  libvips-tools
  # Korean UI text
  fonts-noto-cjk
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
