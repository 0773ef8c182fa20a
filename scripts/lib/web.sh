# SPDX-License-Identifier: MIT
# The web page's builds, shared by scripts/web and the web test stage.
# shellcheck shell=bash

WEB_SITE_DIR=$BUILD_DIR/web
WEB_PACKAGES=(cmake ninja-build emscripten)

# Debian's emscripten runs its JS tools with node and finds their modules here.
export NODE_PATH=/usr/share/nodejs

# The machine's own node and npm (not Debian's npm package); node is the
# Debian package only where there is none at all.
ensure_node() {
  command -v node >/dev/null || ensure_packages nodejs
  if ! command -v npm >/dev/null; then
    echo "npm is missing: install Node.js 20 or later with its npm" >&2
    exit 1
  fi
}

# wasm_build VARIANT [TARGET...]: configures and builds $BUILD_DIR/wasm-VARIANT
# ("simd" with wasm SIMD, "plain" without), all targets or those named.
wasm_build() {
  local variant=$1 simd=ON
  shift
  [ "$variant" = plain ] && simd=OFF
  local dir=$BUILD_DIR/wasm-$variant jobs
  jobs=$(nproc)
  [ "$jobs" -gt 8 ] && jobs=8
  emcmake cmake -S "$BRANDOLIS_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBRANDOLIS_WASM_SIMD=$simd -DBRANDOLIS_TESTS=ON -DBRANDOLIS_WERROR=ON >/dev/null
  if [ $# -gt 0 ]; then
    cmake --build "$dir" -j "$jobs" --target "$@"
  else
    cmake --build "$dir" -j "$jobs"
  fi
}

# The site: the page's files, and each build's brandolis.js and .wasm in a
# directory of its own.
assemble_site() {
  rm -rf "$WEB_SITE_DIR"
  mkdir -p "$WEB_SITE_DIR"
  cp "$BRANDOLIS_ROOT"/hosts/web/page/* "$WEB_SITE_DIR"/
  # The muxing library the video worker loads, as package-lock.json pins it.
  ensure_web_node_modules
  cp "$BRANDOLIS_ROOT"/hosts/web/node_modules/mediabunny/dist/bundles/mediabunny.min.mjs "$WEB_SITE_DIR"/
  local variant
  for variant in simd plain; do
    mkdir -p "$WEB_SITE_DIR/$variant"
    cp "$BUILD_DIR/wasm-$variant/web/brandolis.js" "$BUILD_DIR/wasm-$variant/web/brandolis.wasm" "$WEB_SITE_DIR/$variant/"
  done
}

# playwright-core from npm, as package-lock.json pins it; no browser download.
ensure_web_node_modules() {
  local web=$BRANDOLIS_ROOT/hosts/web
  if [ ! -f "$web/node_modules/.package-lock.json" ] || [ "$web/package-lock.json" -nt "$web/node_modules/.package-lock.json" ]; then
    say "installing the page tests' npm packages"
    (cd "$web" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
  fi
}

# The levels of the hosts' C++ analysis for the page's tests to compare with:
# hosts/common as the native build compiled it, and a small reader around it.
build_native_analysis() {
  # shellcheck disable=SC2046 # pkg-config's flags are words
  c++ -std=c++20 -O2 -Wall -Wextra -Werror -I"$BRANDOLIS_ROOT" -I"$BRANDOLIS_ROOT/include" \
    "$BRANDOLIS_ROOT/hosts/web/tests/native/analysis_levels.cpp" "$BUILD_DIR/hosts/common/libbrandolis_host_common.a" \
    $(pkg-config --cflags --libs kissfft-float) -o "$BUILD_DIR/web-tests/analysis_levels"
}
