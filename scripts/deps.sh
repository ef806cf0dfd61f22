#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need (only what is missing).
set -euo pipefail
PACKAGES=(g++ cmake make ninja-build lld pkg-config libx11-dev libxext-dev libxrandr-dev libxinerama-dev
          libxcursor-dev libfreetype-dev libasound2-dev zlib1g-dev libpng-dev libjpeg-dev
          libusb-1.0-0-dev libgtest-dev xvfb xauth fonts-dejavu-core fontconfig-config
          juce-modules-source juce-modules-source-data libbenchmark-dev ccache xdotool imagemagick x11-utils
          clang libclang-rt-14-dev patch ${TANDREL_EXTRA_PACKAGES:-})
missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    $SUDO apt-get update
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
