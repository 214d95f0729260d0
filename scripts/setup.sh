#!/usr/bin/env bash
# Installs, as root on Debian 12, everything that building, running and testing Tovali needs.
# Quick when everything is already present: dpkg is asked first, apt-get only runs for what is missing.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-tools-dev-tools adwaita-icon-theme papirus-icon-theme
  libqt6dbus6 libqt6opengl6-dev qcoro-qt6-dev libicu-dev
  libxcb1-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-keysyms1-dev libxcb-xtest0-dev libxcb-shape0-dev libx11-dev
  libxcb-xkb-dev libsystemd-dev libsodium-dev nlohmann-json3-dev
  # the release signing script (scripts/tovali-release) and its test
  python3
  # the Debian package and its checks (scripts/package.sh); polkitd brings the DTD its policy
  # is checked against
  dpkg-dev file desktop-file-utils appstream man-db polkitd libxml2-utils
  # run
  qt6-qpa-plugins libglib2.0-bin fonts-dejavu-core
  # tests: the schemas of GNOME's custom keyboard shortcuts, read through gsettings' keyfile backend
  gnome-settings-daemon-common
  # the tests draw text with DejaVu and Noto Color Emoji only (tests/fonts)
  fonts-noto-color-emoji
  # tests: an X server, a window manager, a session bus and tools that drive them
  xvfb openbox xcompmgr dbus dbus-x11 x11-utils xdotool procps psmisc inotify-tools
  # a real Chromium-based app, whose process singleton and rewritten title the launcher reads
  chromium
)

missing=()
for p in "${packages[@]}"; do
  [[ $p == \#* ]] && continue
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
