#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `brandolis play` against real sound servers, headless. A user-mode
# PulseAudio, and then PipeWire with pipewire-pulse, each with null sinks and
# sources, under Xvfb. Checks that the monitor of the default output is listed,
# marked and taken by `--capture` with no name, that the fire follows a burst
# played into the sink, that a stream named Brandolis appears, that an
# ambiguous name is refused, that a source which never delivers data still
# quits promptly, that a capture follows the default output and every play
# comes back after the server restarts, that frames keep to their rate, that
# a paused window survives a resize and full screen (under a small window
# manager), that --delay delays, and that no display is an error. Every
# server it starts is stopped by its PID.
# Usage: live_audio.sh BRANDOLIS   (the built program; the servers installed)
set -euo pipefail
host=$(realpath "$1")
say() { printf '\033[1m==> %s\033[0m\n' "$*" >&2; }

work=$(mktemp -d)
servers=()  # PIDs of the sound servers started here, stopped in reverse order
stop_servers() {
  local i
  for ((i = ${#servers[@]} - 1; i >= 0; i--)); do
    kill "${servers[i]}" 2>/dev/null || true
    wait "${servers[i]}" 2>/dev/null || true
  done
  servers=()
}
cleanup() {
  set +e  # everything here runs, whatever has already gone
  # A play that is still running belongs to a failed check.
  if [ -n "${play_pid:-}" ]; then kill -KILL "$play_pid" 2>/dev/null; fi
  if [ -n "${wm_pid:-}" ]; then kill "$wm_pid" 2>/dev/null; fi
  stop_servers
  if [ -n "${display_pid:-}" ]; then
    kill "$display_pid" 2>/dev/null || true
    wait "$display_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
# fail MESSAGE: says it, with the end of each sound server's log, and stops.
fail() {
  local log
  for log in "$work"/pulseaudio.log "$work"/pipewire.log "$work"/wireplumber.log "$work"/pipewire-pulse.log; do
    [ -s "$log" ] && { echo "--- the end of ${log##*/}"; tail -n 20 "$log"; } >&2
  done
  say "live audio: $*"
  exit 1
}

# until_true SECONDS COMMAND...: retries the command every 0.1 s until it
# succeeds; false when the time runs out.
until_true() {
  local deadline=$(($(date +%s%N) + $1 * 1000000000))
  shift
  until "$@"; do
    [ "$(date +%s%N)" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The display: Xvfb picks a free number and writes it to fd 3.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
display_pid=$!
exec 3>&-
until_true 10 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"
echo "display $DISPLAY"

# Ten seconds of full-scale noise for the burst, and a WAV file of 60 s of the
# same for `play FILE`, 48 kHz stereo, 16 bits.
head -c $((48000 * 4 * 10)) /dev/urandom >"$work/burst.raw"
wav_header() {  # BYTES
  local n=$1
  le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
  printf 'RIFF'; le32 $((36 + n)); printf 'WAVEfmt '; le32 16
  printf '\x01\x00\x02\x00'; le32 48000; le32 $((48000 * 4)); printf '\x04\x00\x10\x00'
  printf 'data'; le32 "$n"
}
{ wav_header $((48000 * 4 * 60)); head -c $((48000 * 4 * 60)) /dev/urandom; } >"$work/noise.wav"

# The session's private places, as a login would give them.
export XDG_RUNTIME_DIR=$work/run HOME=$work/home
mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"

# The mean brightness (0 to 1) of the window now.
brightness() {
  import -window "$1" "$work/shot.png" 2>/dev/null && convert "$work/shot.png" -colorspace Gray -format '%[fx:mean]' info:
}
brighter_than() { # WINDOW LIMIT
  local b
  b=$(brightness "$1") || play_gone "while its window was watched"
  last_brightness=$b; [ -n "${LIVE_DEBUG:-}" ] && echo "    $(date +%S.%N | cut -c1-6) $b" >&2
  awk -v b="$b" -v l="$2" 'BEGIN { exit !(b > l) }'
}
darker_than() { ! brighter_than "$@"; }

# What play is started through; see the signal checks.
launcher=()
# start_play ARGS...: runs play in the background; sets play_pid and window.
# The display is this stage's scaffolding: when SDL once fails to connect to a
# running Xvfb (seen once in many runs, play then rightly says there is no
# display), that is said and play is started once more.
start_play() {
  local attempt
  find_window() { window=$(xdotool search --all --pid "$play_pid" --name '^Brandolis - ' 2>/dev/null | head -1); [ -n "$window" ]; }
  window_or_gone() { find_window || ! kill -0 "$play_pid" 2>/dev/null; }
  for attempt in 1 2; do
    window=
    "${launcher[@]}" "$host" play "$@" >"$work/play.out" 2>"$work/play.err" &
    play_pid=$!
    until_true 10 window_or_gone
    [ -n "$window" ] && return 0
    cat "$work/play.err" >&2
    kill -0 "$display_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; fail "Xvfb on $DISPLAY has gone"; }
    if [ "$attempt" -eq 1 ] && ! kill -0 "$play_pid" 2>/dev/null && grep -q '^brandolis: no display' "$work/play.err" &&
      xdotool getdisplaygeometry >/dev/null 2>&1; then
      wait "$play_pid" || true
      echo "  SDL could not connect to $DISPLAY, which answers; starting play once more" >&2
      tail -5 "$work/xvfb.log" >&2
      continue
    fi
    break
  done
  fail "play $* opened no window"
}
# play_gone WHEN: fails, saying how play ended.
play_gone() {
  local status=0
  kill -0 "$play_pid" 2>/dev/null && fail "the window of play is gone $1, but play runs"
  wait "$play_pid" || status=$?
  play_pid=
  cat "$work/play.err" >&2
  fail "play ended $1, with status $status"
}
# quit_play KEY LIMIT_MS: sends the key and requires play to end in time, with 0.
quit_play() {
  local started status elapsed
  started=$(date +%s%N)
  # The key's release may find the window already gone: that is play quitting.
  xdotool key --window "$window" "$1" 2>/dev/null || true
  # Looked at every 10 ms, so that the figure is play's and not the loop's.
  while kill -0 "$play_pid" 2>/dev/null; do
    [ $(($(date +%s%N) - started)) -lt 5000000000 ] || fail "play did not end within 5 s of $1"
    sleep 0.01
  done
  elapsed=$((($(date +%s%N) - started) / 1000000))
  status=0
  wait "$play_pid" || status=$?
  play_pid=
  [ "$status" -eq 0 ] || { cat "$work/play.err" >&2; fail "play ended with $status"; }
  [ "$elapsed" -le "$2" ] || fail "play took $elapsed ms to end after $1 (at most $2)"
  echo "  ended $elapsed ms after $1"
}

# The checks, the same on each server. The sinks are Speakers (the default)
# and Headphones; the sources are two pipes nobody writes to, so they never
# deliver data.
live_checks() { # SERVER
  local server=$1 list
  say "$server: devices"
  list=$("$host" play --list-devices 2>&1)
  echo "$list"
  grep -q '^audio driver: pulseaudio$' <<<"$list" || fail "$server: not on SDL's PulseAudio driver"
  grep -q '^  Speakers  \[default output\]$' <<<"$list" || fail "$server: the default output is not marked"
  grep -q '^  Monitor of Speakers  \[monitor of the default output' <<<"$list" ||
    fail "$server: the monitor of the default output is not listed and marked"
  grep -q '^  Silent A  \[default input\]$' <<<"$list" || fail "$server: the default input is not marked"

  say "$server: an ambiguous name is refused, the default output's monitor settles one"
  local status=0
  "$host" play --capture silent --frames 1 >/dev/null 2>"$work/ambiguous.err" || status=$?
  cat "$work/ambiguous.err"
  [ "$status" -eq 2 ] || fail "$server: --capture silent exited with $status, not 2"
  grep -q '^  Silent A$' "$work/ambiguous.err" && grep -q '^  Silent B$' "$work/ambiguous.err" ||
    fail "$server: the refusal does not list the matches"
  "$host" play --capture monitor --frames 3 >/dev/null 2>"$work/monitor.err" ||
    { cat "$work/monitor.err" >&2; fail "$server: --capture monitor failed"; }
  grep -qx 'brandolis: listening to Monitor of Speakers' "$work/monitor.err" ||
    { cat "$work/monitor.err" >&2; fail "$server: --capture monitor took another device"; }
  # The server's own name for a source is a name too.
  "$host" play --capture speakers.monitor --frames 3 >/dev/null 2>"$work/monitor.err" ||
    { cat "$work/monitor.err" >&2; fail "$server: --capture speakers.monitor failed"; }
  grep -qx 'brandolis: listening to Monitor of Speakers' "$work/monitor.err" ||
    { cat "$work/monitor.err" >&2; fail "$server: --capture speakers.monitor took another device"; }

  say "$server: play FILE is a stream named Brandolis; c goes round the colours"
  start_play "$work/noise.wav" --size 320x240 --colour 10,20,30
  has_stream() { pactl list sink-inputs | grep -q 'application.name = "Brandolis"'; }
  until_true 5 has_stream || fail "$server: no sink input named Brandolis"
  pactl list sink-inputs | grep -E 'application.name|media.name|media.role'
  title_has() { [[ $(xdotool getwindowname "$window" 2>/dev/null) == *" - $1"* ]]; }
  title_has "colour 10,20,30" || fail "$server: the title does not name the colour"
  xdotool key --window "$window" c
  until_true 5 title_has "red and orange" || fail "$server: c did not change the colour"
  xdotool key --window "$window" c c c c c
  until_true 5 title_has "colour 10,20,30" || fail "$server: c did not come back to the user's colour"
  quit_play q 2000

  say "$server: --capture with no name follows what the sink plays"
  start_play --capture --size 320x240
  grep -qx 'brandolis: listening to Monitor of Speakers' "$work/play.err" ||
    { cat "$work/play.err" >&2; fail "$server: --capture did not take the monitor"; }
  xdotool getwindowname "$window"
  # The fire at rest first, then while the burst plays, then after it.
  until_true 10 darker_than "$window" 0.004 || fail "$server: the fire is bright in silence ($last_brightness)"
  local quiet=$last_brightness
  pacat --playback --device=speakers --format=s16le --rate=48000 --channels=2 "$work/burst.raw" &
  local burst=$!
  until_true 8 brighter_than "$window" 0.008 || fail "$server: the fire did not follow the burst ($last_brightness)"
  echo "  brightness in silence $quiet, during the burst $last_brightness"
  kill "$burst" 2>/dev/null || true
  wait "$burst" 2>/dev/null || true
  until_true 10 darker_than "$window" 0.004 || fail "$server: the fire stayed up after the burst ($last_brightness)"
  quit_play Escape 2000

  say "$server: --capture with no name follows the default output"
  BRANDOLIS_PLAY_TRACE=$work/move-trace start_play --capture --size 320x240
  until_true 10 darker_than "$window" 0.004 || fail "$server: the fire is bright in silence ($last_brightness)"
  # follow_to WHAT LINE SINK... -- COMMAND...: with the burst already playing
  # into the SINKs while play hears silence, play must say LINE (an extended
  # regular expression for the whole line) within a
  # second of COMMAND, and the fire must rise. A null sink's monitor hears
  # what plays into it some time late, for a new recording: 0.4 to 1.5 s,
  # measured with parec alone. A quick recording of each monitor keeps that
  # to the shorter end; the fire is given two seconds. The picture goes on
  # through the move: from the last frame before COMMAND to the rise, no two
  # frames of play's trace lie more than 250 ms apart.
  follow_to() {
    local what=$1 line=$2 started moved risen gap traced bursts=()
    shift 2
    while [ "$1" != -- ]; do
      parec --latency-msec=10 --device="$1.monitor" >/dev/null &
      bursts+=($!)
      pacat --playback --latency-msec=50 --device="$1" --format=s16le --rate=48000 --channels=2 "$work/burst.raw" &
      bursts+=($!)
      shift
    done
    shift
    sleep 1
    darker_than "$window" 0.004 || fail "$server: the fire is up before $what ($last_brightness)"
    local before
    before=$(wc -l <"$work/play.err")
    traced=$(wc -l <"$work/move-trace")
    started=$(now_ms)
    "$@"
    said() { tail -n +$((before + 1)) "$work/play.err" | grep -qxE "$line"; }
    until_true 3 said || { cat "$work/play.err" >&2; fail "$server: play did not say it followed $what"; }
    moved=$(($(now_ms) - started))
    until_true 3 brighter_than "$window" 0.005 ||
      { cat "$work/play.err" >&2; fail "$server: the fire did not follow $what ($last_brightness)"; }
    risen=$(($(now_ms) - started))
    gap=$(tail -n +"$((traced > 0 ? traced : 1))" "$work/move-trace" |
      awk 'NR > 1 && $1 - last > gap { gap = $1 - last } { last = $1 } END { printf "%d", gap }')
    kill "${bursts[@]}" 2>/dev/null || true
    wait "${bursts[@]}" 2>/dev/null || true
    echo "  $what: play moved in $moved ms, the fire rose in $risen ms; frames at most $gap ms apart meanwhile"
    [ "$moved" -le 1000 ] || fail "$server: following $what took $moved ms"
    [ "$gap" -le 250 ] || fail "$server: the picture stood still for $gap ms while following $what"
    [ "$risen" -le 2000 ] || fail "$server: the fire rose $risen ms after $what"
    until_true 10 darker_than "$window" 0.004 || fail "$server: the fire stayed up after the burst ($last_brightness)"
  }
  follow_to "the default changed to Headphones" \
    "brandolis: the default output changed; listening to Monitor of Headphones" headphones -- pactl set-default-sink headphones
  until_true 5 title_has "listening to Monitor of Headphones" || fail "$server: the title does not name the new monitor"
  local dock
  dock=$(pactl load-module module-null-sink sink_name=dock sink_properties=device.description=Dock)
  until_true 5 pactl set-default-sink dock || fail "$server: the dock sink cannot be made the default"
  until_true 5 title_has "listening to Monitor of Dock" || fail "$server: play did not move to the dock's monitor"
  # The server picks the next default itself; the burst plays wherever that may be.
  follow_to "the default output removed" \
    "brandolis: (listening again to|the default output changed; listening to) Monitor of .*" \
    speakers headphones -- pactl unload-module "$dock"
  ! title_has "listening to Monitor of Dock" || fail "$server: play stayed on the removed dock"
  echo "  now: $(xdotool getwindowname "$window")"
  quit_play q 2000
  pactl set-default-sink speakers

  say "$server: a source that delivers no data still quits"
  start_play --capture "Silent B" --size 320x240
  sleep 1  # long enough for the capture thread to be waiting on the source
  quit_play q 2000

  say "$server: a capture whose device goes away waits for it"
  local module
  module=$(pactl load-module module-null-sink sink_name=usb sink_properties=device.description=USB)
  start_play --capture "Monitor of USB" --size 320x240
  pactl unload-module "$module"
  until_true 5 title_has "audio device lost" || fail "$server: the title does not say the device is lost"
  module=$(pactl load-module module-null-sink sink_name=usb sink_properties=device.description=USB)
  back() { [[ $(xdotool getwindowname "$window" 2>/dev/null) == *"listening to Monitor of USB"* ]]; }
  until_true 5 back || { cat "$work/play.err" >&2; fail "$server: play did not listen again when the device came back"; }
  grep '^brandolis: ' "$work/play.err"
  quit_play q 2000
  pactl unload-module "$module"
}

# lost_device SERVER PID PICTURE ARGS...: play ARGS, then the server at PID
# goes away: play says so, shows it in the title, keeps drawing (a fire that
# stays up for a loud file's picture, one that dies down for a capture that
# waits) and still quits.
lost_device() {
  local server=$1 pid=$2 picture=$3 title
  shift 3
  say "$server: the sound server goes away during play $*"
  start_play "$@" --size 320x240
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  lost_title() { title=$(xdotool getwindowname "$window" 2>/dev/null) && [[ $title == *"audio device lost"* ]]; }
  until_true 5 lost_title || fail "$server: the title does not say the device is lost ($title)"
  echo "  $title"
  grep -q '^brandolis: audio device lost: ' "$work/play.err" || { cat "$work/play.err" >&2; fail "$server: nothing said on stderr"; }
  kill -0 "$play_pid" || fail "$server: play ended with its device"
  if [ "$picture" = bright ]; then
    until_true 5 brighter_than "$window" 0.005 || fail "$server: the picture stopped ($last_brightness)"
  else
    until_true 10 darker_than "$window" 0.004 || fail "$server: the fire did not die down ($last_brightness)"
  fi
  echo "  brightness after the loss $last_brightness"
  quit_play q 2000
}

# restart_checks SERVER: the server is stopped and started again (stop_server,
# then start_server_playing or start_server, each by PID) under a capture of
# the default output and under a file: each listens or plays again, without
# restarting play.
restart_checks() {
  local server=$1 back elapsed
  lost_title() { [[ $(xdotool getwindowname "$window" 2>/dev/null) == *"audio device lost"* ]]; }

  say "$server: the server restarts under play --capture"
  start_play --capture --size 320x240
  until_true 10 darker_than "$window" 0.004 || fail "$server: the fire is bright in silence ($last_brightness)"
  stop_server
  until_true 5 lost_title || fail "$server: the title does not say the device is lost"
  sleep 1  # play keeps looking while nothing answers
  # The server comes back with the burst playing into the default output, as
  # a desktop's music would, and is timed from the moment play can reach it.
  start_server_playing "$work/burst.raw"
  back=$(now_ms)
  listening_again() { grep -q '^brandolis: listening again to Monitor of Speakers$' "$work/play.err"; }
  until_true 3 listening_again || { cat "$work/play.err" >&2; fail "$server: play did not listen again"; }
  elapsed=$(($(now_ms) - back))
  until_true 5 brighter_than "$window" 0.005 || { cat "$work/play.err" >&2; fail "$server: the fire did not come back with the server ($last_brightness)"; }
  local risen=$(($(now_ms) - back))
  kill "${playing[@]}" 2>/dev/null || true
  wait "${playing[@]}" 2>/dev/null || true
  echo "  play listened again $elapsed ms after the server was back; the fire rose after $risen ms"
  [ "$elapsed" -le 1000 ] || fail "$server: coming back took $elapsed ms"
  [ "$risen" -le 2000 ] || fail "$server: the fire rose $risen ms after the server was back"
  grep '^brandolis: ' "$work/play.err"
  quit_play q 2000

  say "$server: the server restarts under play FILE"
  start_play "$work/noise.wav" --size 320x240
  has_stream() { pactl list sink-inputs 2>/dev/null | grep -q 'application.name = "Brandolis"'; }
  until_true 5 has_stream || fail "$server: no sink input named Brandolis"
  stop_server
  until_true 5 lost_title || fail "$server: the title does not say the device is lost"
  start_server
  back=$(now_ms)
  until_true 5 has_stream || { cat "$work/play.err" >&2; fail "$server: the file's sound did not come back"; }
  elapsed=$(($(now_ms) - back))
  echo "  the file's stream was back $elapsed ms after the server"
  [ "$elapsed" -le 2000 ] || fail "$server: coming back took $elapsed ms"
  until_true 5 brighter_than "$window" 0.005 || fail "$server: the picture stopped ($last_brightness)"
  ! lost_title || fail "$server: the title still says the device is lost"
  quit_play q 2000
}

# What does not depend on the server, checked once: the rate frames keep, a
# paused window resized, --delay, and the temporary directory after fatal
# signals.
window_checks() {
  # paced_at RATE ARGS...: play ARGS keeps to RATE frames a second (within
  # 5 %) over two seconds, measured from its own frame trace.
  paced_at() {
    local rate=$1 measured
    shift
    BRANDOLIS_PLAY_TRACE=$work/trace start_play "$work/noise.wav" "$@"
    sleep 3.2
    measured=$(awk '$1 >= 1000 && $1 < 3000 { n++; if (!first) first = $1; last = $1 }
                    END { if (n > 1) printf "%.1f", (n - 1) * 1000 / (last - first); else print 0 }' "$work/trace")
    quit_play q 2000
    echo "  ${*}: $measured frames a second (${rate} asked)"
    awk -v m="$measured" -v r="$rate" 'BEGIN { exit !(m >= r * 0.95 && m <= r * 1.05) }' ||
      fail "play $* ran at $measured frames a second, not $rate"
  }
  say "frames keep to the refresh, or to --fps"
  SDL_RENDER_DRIVER=software paced_at 60 --size 1920x1080  # Xvfb tells no refresh: 60
  paced_at 30 --size 1920x1080 --fps 30
  paced_at 144 --size 640x480 --fps 144

  say "a paused window keeps its picture through a resize"
  start_play "$work/noise.wav" --size 320x240
  until_true 5 brighter_than "$window" 0.005 || fail "no fire to pause ($last_brightness)"
  xdotool key --window "$window" space
  until_true 5 title_has "paused" || fail "space did not pause"
  xdotool windowsize "$window" 640 480
  sized() { [ "$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')" = 640x480 ]; }
  until_true 5 sized || fail "the window was not resized"
  sleep 0.3
  brighter_than "$window" 0.003 || fail "the paused window is black after a resize ($last_brightness)"
  echo "  resized while paused: brightness $last_brightness"
  xdotool windowsize "$window" 200 150
  sleep 0.3
  brighter_than "$window" 0.003 || fail "the paused window is black after it shrank ($last_brightness)"
  echo "  shrunk while paused: brightness $last_brightness"
  quit_play q 2000

  say "a paused window keeps its picture in full screen and back"
  # Full screen is the window manager's to grant: a small one that honours
  # _NET_WM_STATE_FULLSCREEN, for this check only. Started just after the
  # last client left, it can meet the display resetting (seen once in a
  # 2-core run: "can't open display"), and then it ends at once: it is
  # started once more, as play is.
  local attempt
  for attempt in 1 2 3; do
    evilwm >"$work/evilwm.log" 2>&1 &
    wm_pid=$!
    sleep 0.5
    kill -0 "$wm_pid" 2>/dev/null && break
    wait "$wm_pid" 2>/dev/null || true
    wm_pid=
    echo "  evilwm ended at once ($(tr '\n' ' ' <"$work/evilwm.log")); starting it once more" >&2
  done
  [ -n "$wm_pid" ] || fail "evilwm could not start on $DISPLAY"
  start_play "$work/noise.wav" --size 320x240
  until_true 5 brighter_than "$window" 0.005 || fail "no fire to pause ($last_brightness)"
  xdotool key --window "$window" space
  until_true 5 title_has "paused" || fail "space did not pause"
  local screen
  screen=$(xdotool getdisplaygeometry | tr ' ' x)
  sized_to() { [ "$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')" = "$1" ]; }
  xdotool key --window "$window" f
  until_true 5 sized_to "$screen" || { cat "$work/evilwm.log" >&2; fail "f did not make the paused window full screen"; }
  sleep 0.3
  brighter_than "$window" 0.003 || fail "the paused window is black in full screen ($last_brightness)"
  echo "  full screen ($screen) while paused: brightness $last_brightness"
  xdotool key --window "$window" f
  until_true 5 sized_to 320x240 || fail "f did not bring the paused window back from full screen"
  sleep 0.3
  brighter_than "$window" 0.003 || fail "the paused window is black back from full screen ($last_brightness)"
  echo "  back from full screen while paused: brightness $last_brightness"
  quit_play q 2000
  kill "$wm_pid"
  wait "$wm_pid" 2>/dev/null || true
  wm_pid=

  say "a window with nothing drawn shows no frame rate"
  start_play "$work/noise.wav" --size 320x240
  has_rate() { [[ $(xdotool getwindowname "$window" 2>/dev/null) =~ " - "[0-9]+" fps"$ ]]; }
  until_true 5 has_rate || fail "the title shows no frame rate while drawing"
  xdotool windowunmap "$window"
  until_true 5 bash -c "! [[ \$(xdotool getwindowname $window) =~ ' fps'\$ ]]" ||
    fail "the title shows a frame rate while the window is hidden: $(xdotool getwindowname "$window")"
  echo "  hidden: $(xdotool getwindowname "$window")"
  xdotool windowmap "$window"
  until_true 5 has_rate || fail "the frame rate did not come back with the window"
  quit_play q 2000

  say "--delay 200 shows each click 200 ms later"
  # Five clicks, 100 ms of noise each (longer than a frame at 30 fps), half a
  # second into each second.
  {
    wav_header $((48000 * 4 * 5))
    for _ in 1 2 3 4 5; do
      head -c 96000 /dev/zero; head -c 19200 /dev/urandom; head -c 76800 /dev/zero
    done
  } >"$work/clicks.wav"
  # The moments of the file (third column) at which the level first rises after each click.
  rises() {
    awk '$3 >= 0 { if ($2 >= 100 && !up) printf "%s ", $3; up = ($2 >= 100) }' "$work/trace"
  }
  local plain delayed shift
  BRANDOLIS_PLAY_TRACE=$work/trace start_play "$work/clicks.wav" --size 320x240 --fps 30
  until_true 10 bash -c "! kill -0 $play_pid 2>/dev/null" || fail "play of the clicks did not end"
  wait "$play_pid" || true
  play_pid=
  plain=$(rises)
  BRANDOLIS_PLAY_TRACE=$work/trace start_play "$work/clicks.wav" --size 320x240 --fps 30 --delay 200
  until_true 10 bash -c "! kill -0 $play_pid 2>/dev/null" || fail "play of the clicks did not end"
  wait "$play_pid" || true
  play_pid=
  delayed=$(rises)
  echo "  rises without a delay at $plain ms of the file; with --delay 200 at $delayed ms"
  shift=$(awk -v a="$plain" -v b="$delayed" 'BEGIN {
    n = split(a, x, " "); m = split(b, y, " "); if (n != 5 || m != 5) { print "none"; exit }
    for (i = 1; i <= 5; i++) s += y[i] - x[i]; printf "%.1f", s / 5 }')
  echo "  the fire rose $shift ms later on average"
  awk -v s="$shift" 'BEGIN { exit !(s != "none" && s >= 200 - 34 && s <= 200 + 34) }' ||
    fail "--delay 200 moved the rises by $shift ms, not 200 (within a frame at 30 fps)"

  say "a fatal signal leaves nothing in the temporary directory"
  # A background job of a script starts with SIGINT and SIGQUIT ignored, and
  # a run under nohup with SIGHUP ignored too (a signal ignored at start stays
  # ignored in play); play is given them as a terminal would give them.
  launcher=(env --default-signal=INT,QUIT,HUP)
  local signal
  for signal in TERM INT HUP QUIT; do
    mkdir -p "$work/tmp_$signal"
    TMPDIR=$work/tmp_$signal start_play "$work/noise.wav" --size 320x240
    sleep 0.5
    kill -"$signal" "$play_pid"
    until_true 5 bash -c "! kill -0 $play_pid 2>/dev/null" || fail "play did not end on SIG$signal"
    wait "$play_pid" 2>/dev/null || true
    play_pid=
    if [ -n "$(ls -A "$work/tmp_$signal")" ]; then
      ls -la "$work/tmp_$signal" >&2
      fail "SIG$signal left play's settings in the temporary directory"
    fi
    echo "  SIG$signal: nothing left"
  done
  launcher=()
}

# play_into_speakers FILE: plays the raw FILE into Speakers, with a quick
# recording of its monitor beside it (see follow_to); their PIDs in playing.
play_into_speakers() {
  parec --latency-msec=10 --device=speakers.monitor >/dev/null &
  playing=($!)
  pacat --playback --latency-msec=50 --device=speakers --format=s16le --rate=48000 --channels=2 "$1" &
  playing+=($!)
}

say "PulseAudio"
# play and every client of these checks reach the server through the socket
# in the runtime directory; the server is first started on a socket of this
# stage's own, so that the stage can prepare it before play can reach it.
own_socket=unix:$work/pulse-stage
start_server() {  # [FILE]
  pulseaudio -n --daemonize=no --use-pid-file=no --exit-idle-time=-1 --disallow-exit \
    --log-target=file:"$work/pulseaudio.log" \
    -L "module-native-protocol-unix socket=${own_socket#unix:}" \
    -L "module-null-sink sink_name=speakers sink_properties=device.description=Speakers" \
    -L "module-null-sink sink_name=headphones sink_properties=device.description=Headphones" \
    -L "module-pipe-source source_name=silent_a file=$work/silent_a source_properties='device.description=\"Silent A\"'" \
    -L "module-pipe-source source_name=silent_b file=$work/silent_b source_properties='device.description=\"Silent B\"'" &
  servers+=($!)
  until_true 10 env PULSE_SERVER="$own_socket" pactl info >/dev/null 2>&1 ||
    { cat "$work/pulseaudio.log" >&2; fail "PulseAudio did not start"; }
  PULSE_SERVER=$own_socket pactl set-default-sink speakers
  PULSE_SERVER=$own_socket pactl set-default-source silent_a
  # With FILE, it plays into Speakers before play can reach the server. A
  # null sink that no stream has asked for a short latency renders two
  # seconds at a time, so the first stream on it reaches its monitor two
  # seconds late (measured with parec alone); that wait is the stage's, not
  # play's, and is over before the server is open to play.
  if [ -n "${1:-}" ]; then
    PULSE_SERVER=$own_socket play_into_speakers "$1"
    local heard=0
    heard=$(PULSE_SERVER=$own_socket timeout 5 parec --latency-msec=10 --device=speakers.monitor --raw 2>/dev/null |
      head -c 3840 | wc -c) || true
    [ "$heard" -eq 3840 ] || fail "PulseAudio: the monitor of Speakers delivers nothing"
  fi
  PULSE_SERVER=$own_socket pactl load-module module-native-protocol-unix \
    socket="${PULSE_SERVER#unix:}" >/dev/null
}
start_server_playing() { start_server "$1"; }
stop_server() {
  kill "${servers[-1]}"
  wait "${servers[-1]}" 2>/dev/null || true
  unset 'servers[-1]'
}
export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse-native
start_server
live_checks PulseAudio
restart_checks PulseAudio
window_checks
lost_device PulseAudio "${servers[-1]}" bright "$work/noise.wav"
stop_servers

say "PipeWire with pipewire-pulse"
# WirePlumber, the session manager, wants a session bus, and the D-Bus library
# a machine id, which a bare container may lack.
if [ ! -s /etc/machine-id ] && [ ! -s /var/lib/dbus/machine-id ]; then
  [ "$(id -u)" -eq 0 ] || fail "this machine has no D-Bus machine id; run dbus-uuidgen --ensure as root"
  dbus-uuidgen --ensure
fi
dbus-daemon --session --nofork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/bus" >"$work/dbus.log" 2>&1 &
servers+=($!)
export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
until_true 10 test -S "$XDG_RUNTIME_DIR/bus" || fail "dbus-daemon did not start"
# The server is PipeWire, its session manager and its pulse server, started
# and stopped together; the null sinks and sources are made anew each time.
start_server() {
  pipewire >>"$work/pipewire.log" 2>&1 &
  servers+=($!)
  until_true 10 test -S "$XDG_RUNTIME_DIR/pipewire-0" || fail "PipeWire did not start"
  wireplumber >>"$work/wireplumber.log" 2>&1 &
  servers+=($!)
  pipewire-pulse >>"$work/pipewire-pulse.log" 2>&1 &
  servers+=($!)
  until_true 10 pactl info >/dev/null 2>&1 || { cat "$work/pipewire-pulse.log" >&2; fail "pipewire-pulse did not start"; }
  pactl load-module module-null-sink sink_name=speakers sink_properties=device.description=Speakers >/dev/null
  pactl load-module module-null-sink sink_name=headphones sink_properties=device.description=Headphones >/dev/null
  pactl load-module module-pipe-source source_name=silent_a file="$work/pw_silent_a" \
    "source_properties='device.description=\"Silent A\"'" >/dev/null
  pactl load-module module-pipe-source source_name=silent_b file="$work/pw_silent_b" \
    "source_properties='device.description=\"Silent B\"'" >/dev/null
  # The session manager sets the defaults once it has seen the new nodes.
  set_defaults() {
    pactl set-default-sink speakers && pactl set-default-source silent_a &&
      pactl info | grep -q '^Default Sink: speakers$' && pactl info | grep -q '^Default Source: silent_a$'
  }
  until_true 10 set_defaults || fail "PipeWire: the defaults cannot be set"
}
# start_server_playing FILE: start_server, then FILE played into Speakers;
# PipeWire's null sinks deliver to a new recording at once.
start_server_playing() {
  start_server
  play_into_speakers "$1"
}
stop_server() {
  local i
  for i in 1 2 3; do
    kill "${servers[-1]}"
    wait "${servers[-1]}" 2>/dev/null || true
    unset 'servers[-1]'
  done
  rm -f "$XDG_RUNTIME_DIR/pipewire-0" "$XDG_RUNTIME_DIR/pipewire-0.lock"
}
export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
start_server
live_checks "PipeWire"
restart_checks PipeWire
lost_device PipeWire "${servers[-1]}" dark --capture
stop_servers

say "no sound server"
list=$("$host" play --list-devices 2>&1)
echo "$list"
grep -q 'no sound server answered' <<<"$list" || fail "--list-devices does not say that no server answered"
! grep -q 'ALSA lib' <<<"$list" || fail "the ALSA library's messages reach the terminal"

say "no display"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy "$host" play --frames 5 2>"$work/nodisplay.err" || status=$?
cat "$work/nodisplay.err"
[ "$status" -eq 1 ] || fail "play without a display exited with $status, not 1"
grep -q 'no display' "$work/nodisplay.err" || fail "play without a display did not say so"
grep -q 'set DISPLAY or WAYLAND_DISPLAY' "$work/nodisplay.err" || fail "play without a display did not say what to set"
# A display that is named but does not answer is not a display to set.
status=0
env -u WAYLAND_DISPLAY DISPLAY=:65001 SDL_AUDIODRIVER=dummy "$host" play --frames 5 2>"$work/nodisplay.err" || status=$?
cat "$work/nodisplay.err"
[ "$status" -eq 1 ] || fail "play on a display that does not answer exited with $status, not 1"
grep -q 'DISPLAY=:65001 does not answer' "$work/nodisplay.err" || fail "play did not say that DISPLAY does not answer"
say "live audio: all checks passed"
