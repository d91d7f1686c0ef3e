#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run its demo.
# Idempotent: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git ccache
  qtbase5-dev qtbase5-dev-tools libqt5svg5-dev libqt5webkit5-dev
  libsane-dev sane-utils libsane1 sane-airscan umockdev
  libopencv-dev libpng-dev libjpeg-dev zlib1g-dev
  gsoap libgsoap-dev libssl-dev
  libgtest-dev libgmock-dev
  xvfb xauth x11-utils
  python3 poppler-utils openssl
  procps util-linux file dpkg-dev
  imagemagick libvips-tools curl xdotool
  chromium firefox-esr lintian
  clang libclang-rt-14-dev llvm
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
