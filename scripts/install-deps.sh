#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the editor need, when missing.
set -euo pipefail

packages=(
  cmake g++ clang make pkg-config
  zlib1g-dev libjpeg-dev libpng-dev liblzma-dev
  libcli11-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-webengine-dev libqt6opengl6-dev qt6-translations-l10n
  fonts-ipafont-gothic fonts-dejavu-core libchm-dev fp-utils
  libfreetype-dev libfontconfig-dev libharfbuzz-dev libfribidi-dev
  xvfb xauth x11-utils imagemagick zxing-cpp-tools libzxing-dev libqrencode-dev
  nodejs npm
  libgif-dev libwebp-dev libsndfile1-dev libsoxr-dev sox libmp3lame-dev lame python3-pil libjpeg-turbo-progs
  libgettextpo-dev gettext locales
  nettle-dev libre2-dev
  chromium
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# nodejs from another source may already bring npm with it.
if command -v npm >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do [ "$p" = npm ] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi

# The command line's Japanese messages are tested under ja_JP.UTF-8.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf-\?8'; then
  echo "Generating the ja_JP.UTF-8 locale"
  $sudo localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi
