#!/usr/bin/env bash
# The Standalone app as a new user meets it, on the test command's virtual display:
# it opens straight onto the panel, shows no "Audio input is muted" notice, and
# its Options menu still leads to the audio device settings (which hold no MIDI: the
# units' ports are the connection's alone).
#
#   standalone-window.sh <Standalone binary> <screenshot folder> [emulator [its arguments]]
#
# A Windows build names Wine as the emulator: the app then runs through it, in the
# Wine prefix the test command set up (WINEPREFIX), on the same display.
set -euo pipefail

app="$1"
shots="$2"
shift 2
emulator=("$@")
mkdir -p "$shots"

[ -n "${DISPLAY:-}" ] || { echo "DISPLAY is not set: run under xvfb-run"; exit 1; }

# Sanitizer builds make only the test programs, not the app: nothing to look at there.
if [ ${#emulator[@]} -eq 0 ]; then
    [ -x "$app" ] || { echo "SKIP: $app is not built in this build folder"; exit 77; }
else
    [ -f "$app" ] || { echo "SKIP: $app is not built in this build folder"; exit 77; }
fi

home="$(mktemp -d)"
pid=""
settings_folder=""
cleanup() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    # Under Wine the settings live in the prefix's AppData, which no variable redirects:
    # the user's are set aside for the run and put back.
    if [ -n "$settings_folder" ]; then
        rm -rf "$settings_folder"
        [ ! -e "$home/settings-set-aside" ] || mv "$home/settings-set-aside" "$settings_folder"
    fi
    rm -rf "$home"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# A bare Xvfb has no window manager; JUCE's windows need its atoms to exist.
for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW _NET_WM_PING WM_CHANGE_STATE WM_STATE; do
    xprop -root -f _SNAPWELL_WM_ATOM 32a -set _SNAPWELL_WM_ATOM "$atom"
done

# Waits up to 20 s for a window to be shown and prints its id. The search is repeated rather
# than trusted once: windows come and go while the app starts, and xdotool gives up on one
# that goes while it looks. Between looks the pointer is nudged by a pixel: JUCE 7.0.5 on X11
# can leave a click in Xlib's queue when a timer's X call read it off the socket, and handles
# it only when more X traffic comes (a person's mouse is never that still).
wait_for_window() { # <name pattern>
    for _ in $(seq 80); do
        xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 | grep . && return 0
        xdotool mousemove_relative -- 1 0 sleep 0.1 mousemove_relative -- -1 0 sleep 0.15
    done
    return 1
}

if [ ${#emulator[@]} -gt 0 ]; then
    appdata="$("${emulator[@]}" cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')"
    settings_folder="$(winepath -u "$appdata\\Snapwell" 2>/dev/null)"
    case "$settings_folder" in
        /*/Snapwell) ;;
        *) fail "no AppData folder in the Wine prefix ($appdata)" ;;
    esac
    [ ! -e "$settings_folder" ] || mv "$settings_folder" "$home/settings-set-aside"
fi

# The app's output (and Wine's, with the processes it starts) goes to a file: nothing
# keeps the test runner's pipe open once the app has gone.
HOME="$home" "${emulator[@]}" "$app" >"$home/app.log" 2>&1 </dev/null &
pid=$!

# The title names the version (the project's, which the test's environment gives).
title="^Snapwell ${SNAPWELL_VERSION:?the test gives the project version}\$"
window="$(wait_for_window "$title")" || fail "no window titled $title"
sleep 1.5 # painted, and a few ticks of the panel's timer

shot="$shots/standalone-1x-no-unit.png"
/usr/bin/import -silent -window "$window" "png:$shot"

# Counts the pixels of one colour (hex, as ImageMagick's txt: format writes it)
# in a region of the screenshot.
count_colour() { # <geometry> <#RRGGBB>
    /usr/bin/convert "$shot" -crop "$1" +repage -depth 8 txt:- | grep -c "$2" || true
}

read -r width height < <(/usr/bin/identify -format '%w %h\n' "$shot")
echo "window ${width}x${height}"

# The muted-input notice is a light goldenrod strip across the top of the content.
notice="$(count_colour "${width}x60+0+0" '#FAFAD2')"
[ "$notice" -eq 0 ] || fail "$notice pixels of the muted-input notice"

# The panel, not the generic editor: its warning is limegreen on black.
green="$(count_colour "${width}x${height}+0+0" '#32CD32')"
black="$(count_colour "${width}x${height}+0+0" '#000000')"
echo "limegreen $green, black $black"
[ "$green" -gt 100 ] || fail "no limegreen warning text on the panel"
[ "$black" -gt 10000 ] || fail "no black warning ground on the panel"

# The window is the panel plus the framework's frame: no room for a notice strip.
[ "$height" -lt $((271 + 60)) ] || fail "window is $height high"

# Options -> Audio Settings... opens the device settings (a modal dialog: once it is
# shown, nothing else on the app takes clicks).
opened=""
for attempt in 1 2 3; do
    xdotool mousemove --window "$window" 37 15 click 1
    menu="$(wait_for_window '^menu$')" || continue
    sleep 0.5 # the menu ignores a release within 250 ms of opening
    xdotool mousemove --window "$menu" 40 12 sleep 0.3 click 1
    if wait_for_window '^Audio Settings$' >/dev/null; then
        opened=yes
        break
    fi
    xdotool key Escape || true
    wait_for_window '^Audio Settings$' >/dev/null && { opened=yes; break; }
done
[ -n "$opened" ] || fail "no device settings"
settings="$(xdotool search --onlyvisible --name '^Audio Settings$' | head -1)"
sleep 0.5
/usr/bin/import -silent -window "$settings" "png:$shots/standalone-audio-settings.png"

echo "PASS"
