# SPDX-License-Identifier: MIT
# Sourced by the scripts that run Windows programs under Wine.
# shellcheck shell=bash

# start_wine_prefix: creates the prefix WINEPREFIX names and leaves its
# wineserver running until `wineserver -k`. A server started on demand exits a
# few seconds after its last client, and a wine started in that moment fails
# with "recvmsg: Connection reset by peer"; a persistent server has no such
# moment between one program and the next.
start_wine_prefix() {
  timeout --kill-after=10 180 wineboot -i </dev/null >/dev/null 2>&1
  timeout --kill-after=10 60 wineserver -w
  wineserver -p
}
