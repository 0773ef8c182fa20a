# SPDX-License-Identifier: MIT
# Sourced by the element's shell checks: GStreamer sees only the plugins a
# check names, linked into a folder of its own, so that what else the machine
# has installed cannot load into it.
#   hermetic_plugins FOLDER PLUGIN:PACKAGE...
# Exits 77 (skip), naming the package, when a plugin is missing. The system's
# plugin folder comes from BRANDOLIS_GST_SYSTEM_PLUGINS (set by CMake), else
# from pkg-config.
hermetic_plugins() {
  local folder=$1 system entry name package
  shift
  system=${BRANDOLIS_GST_SYSTEM_PLUGINS:-$(pkg-config --variable=pluginsdir gstreamer-1.0)}
  mkdir -p "$folder"
  for entry in "$@"; do
    name=${entry%%:*} package=${entry#*:}
    [ -e "$system/libgst$name.so" ] || { echo "the GStreamer plugin $name is missing ($package)"; exit 77; }
    ln -sf "$system/libgst$name.so" "$folder/"
  done
  # The versioned names win over the plain ones in GStreamer.
  unset GST_PLUGIN_PATH_1_0 GST_PLUGIN_SYSTEM_PATH_1_0 GST_REGISTRY_1_0
  export GST_PLUGIN_SYSTEM_PATH=$folder
}
