# SPDX-License-Identifier: MIT
# Shared by the scripts: package checks and the standard build.
# shellcheck shell=bash

BRANDOLIS_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
BUILD_DIR=${BRANDOLIS_BUILD_DIR:-$BRANDOLIS_ROOT/build}

say() { printf '\033[1m==> %s\033[0m\n' "$*" >&2; }

# package_installed NAME: whether NAME is installed; a name without an
# architecture means the machine's own (or "all"), so that wine's i386 copy of
# a GStreamer plugin package does not stand in for the native one.
package_installed() {
  local pkg=$1
  case $pkg in
    *:*) dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q '^install ok installed$' ;;
    *) dpkg-query -W -f='${Status} ${Architecture}\n' "$pkg" 2>/dev/null |
         grep -Eq "^install ok installed ($(dpkg --print-architecture)|all)\$" ;;
  esac
}

# ensure_packages PKG...: installs the Debian packages that are missing, with
# apt-get when run as root; otherwise prints the install line and exits.
ensure_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    package_installed "$pkg" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing system packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  say "installing ${missing[*]}"
  if [ -z "${BRANDOLIS_APT_UPDATED:-}" ]; then
    apt-get -o DPkg::Lock::Timeout=300 update -qq
    export BRANDOLIS_APT_UPDATED=1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -qq "${missing[@]}" >/dev/null
}

# The tools every build needs (clang-format for the format check).
BASE_PACKAGES=(cmake ninja-build g++ pkg-config libgtest-dev libbenchmark-dev clang-format)

# What the brandolis host program builds on (audio, GIF, PNG, FFT, SDL2,
# FFmpeg's libraries for video files, and fontconfig, HarfBuzz, FreeType and
# a sans font for titles), and
# the virtual display and screenshot tools its live-window test uses.
HOST_PACKAGES=(libsndfile1-dev libgif-dev libpng-dev libkissfft-dev libsdl2-dev libpulse-dev xvfb xauth imagemagick ffmpeg
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libharfbuzz-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core)

# The GStreamer element: GStreamer's development files, gst-inspect-1.0, and
# the elements its tests run (decoders for WAV, FLAC and Ogg Vorbis, playbin).
GST_PACKAGES=(libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-tools
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good)
# The rest of a desktop's GStreamer plugins, and fonts for those that draw
# text: the element's tests run beside them, seeing none of them.
GST_DESKTOP_PACKAGES=(gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly gstreamer1.0-libav gstreamer1.0-x
  fonts-dejavu fontconfig)

# The VLC visualisation: VLC's plugin headers, libvlc for the tests that
# play through it, and the plugins those runs use (the WAV demuxer, the yuv
# video output, the afile audio output, VLC's own visual for the benchmark).
VLC_PACKAGES=(libvlccore-dev libvlc-dev vlc-plugin-base vlc-plugin-visualization)

# Building and checking the Debian packages: debhelper, dpkg's tools, lintian
# (the build dependencies themselves are in the lists above).
DEB_PACKAGES=(debhelper dpkg-dev lintian)
# The OBS source: libobs's development files, OBS Studio with its stock
# plugins (the Media Source and the Color Source its tests use), and the
# display and software OpenGL its test host runs OBS's core on.
OBS_PACKAGES=(libobs-dev obs-studio obs-plugins libx11-dev xvfb xauth libgl1-mesa-dri libegl-mesa0)

# configure_and_build [CMAKE_ARGS...]: configures $BUILD_DIR with Ninja and builds it.
configure_and_build() {
  cmake -S "$BRANDOLIS_ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$BUILD_DIR"
}

# ensure_foreign_architecture ARCH: makes dpkg know ARCH (e.g. i386), so that
# packages such as wine32:i386 can be installed; as root, else it prints the
# command and exits.
ensure_foreign_architecture() {
  dpkg --print-foreign-architectures | grep -qx "$1" && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Enable the $1 architecture with:" >&2
    echo "  sudo dpkg --add-architecture $1 && sudo apt-get update" >&2
    exit 1
  fi
  say "adding the $1 architecture"
  dpkg --add-architecture "$1"
  apt-get -o DPkg::Lock::Timeout=300 update -qq
  export BRANDOLIS_APT_UPDATED=1
}

# The version of the tree: the one project() in CMakeLists.txt carries.
project_version() {
  sed -n 's/^project(Brandolis VERSION \([0-9.]*\).*/\1/p' "${1:-$BRANDOLIS_ROOT/CMakeLists.txt}"
}
