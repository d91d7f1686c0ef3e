#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run its demo.
# Idempotent: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git ccache
  qtbase5-dev qtbase5-dev-tools libqt5svg5-dev libqt5webkit5-dev libqt5x11extras5-dev libxcb1-dev
  libsane-dev sane-utils libsane1 sane-airscan umockdev
  libopencv-dev libopencv-contrib-dev libpng-dev libjpeg-dev zlib1g-dev
  libtesseract-dev tesseract-ocr tesseract-ocr-osd fonts-dejavu-core
  gsoap libgsoap-dev libssl-dev
  libgtest-dev libgmock-dev
  xvfb xauth x11-utils
  python3 poppler-utils openssl
  procps util-linux iproute2 file dpkg-dev
  imagemagick libvips-tools curl xdotool
  xfwm4 openbox mutter trayer dbus-daemon
  chromium firefox-esr lintian
  clang libclang-rt-14-dev llvm
  libcups2-dev cups-daemon cups-client cups-ipp-utils cups-filters cups-filters-core-drivers dbus-daemon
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
