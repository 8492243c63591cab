#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need (only the
# missing ones), then configures and builds in build/ with every core.
# Usage: scripts/setup.sh [--no-build]
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang-format
  # Qt 6.4
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-declarative-private-dev qt6-shadertools-dev qt6-svg-dev qt6-qpa-plugins libqt6opengl6-dev
  qt6-image-formats-plugins
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript qml6-module-qtquick
  qml6-module-qtquick-controls qml6-module-qtquick-layouts qml6-module-qtquick-templates
  qml6-module-qtquick-window qml6-module-qtquick-dialogs qml6-module-qtquick-shapes
  qml6-module-qt-labs-platform qml6-module-qt-labs-settings qml6-module-qt-labs-folderlistmodel
  qml6-module-qtcore
  qml6-module-qttest libxcb1-dev libgl-dev
  # the user interface's font, embedded at build time
  fonts-roboto-unhinted
  # image libraries
  libopencv-dev libopencv-contrib-dev opencv-data
  # the task scheduler under OpenCV's parallel loops, which the engine uses directly
  libtbb-dev
  libopenimageio-dev openimageio-tools
  libraw-dev libraw-bin
  libtiff-dev libtiff-tools
  libjpeg62-turbo-dev
  # colour management of CMYK sources, and the standard CMYK profile for those without one
  liblcms2-dev libgs-common
  liblensfun-dev liblensfun-data-v1 libglib2.0-dev
  zlib1g-dev libboost-dev
  # metadata
  libperl-dev libimage-exiftool-perl
  # embedded camera colour data
  rawtherapee-data python3
  # benchmarks and tests
  libbenchmark-dev valgrind time xvfb xauth x11-utils imagemagick colord-data argyll-ref dbus-daemon
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ "${1:-}" = "--no-build" ] && exit 0

cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$here/build" -j "$(nproc)"
