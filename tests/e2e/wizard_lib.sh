# Shared by the wizard scripts: drive the setup's windows with the test
# driver, read its dumps, photograph the wizard, run and wait for Setup.exe.
# Needs BIN, SCRIPTS, WORK and TITLE (the wizard's title) from the caller.
# The caller's own folder set-up comes after: the servers of a former run
# are stopped here.
SHOTS=${ANZ_SCREENSHOTS:-$BIN/../../screenshots}
mkdir -p "$SHOTS"
export DISPLAY=${DISPLAY:-:${ANZ_XVFB_DISPLAY:-77}}
"$SCRIPTS/xvfb-start" "$DISPLAY"

# Every prefix of this script gets its own server: stop them all at the end.
stop_servers() {
  for p in "$WORK"/win7*/; do WINEPREFIX=$p /usr/lib/wine/wineserver64 -k >/dev/null 2>&1 || true; done
}
trap stop_servers EXIT
[ -d "$WORK" ] && stop_servers
drive() {  # prefix command args...
  local prefix=$1
  shift
  ANZ_WINEPREFIX=$prefix "$SCRIPTS/wine-run" "$BIN/anz_wizard_driver.exe" "$@" 2>/dev/null
}
# The field of a control in a dump: field name (2 class, 3 visible, 4 enabled, 5 checked, 6 rect, 7 text).
field() {  # dump-file control field
  awk -F'\t' -v n="$2" -v f="$3" '$1 == n { print $f; exit }' "$1"
}
photo_window() {  # title name: one window into the screenshots
  local id
  # No such window yet (a busy machine) is no error here: the photograph
  # is missing, and the check that reads it says so.
  id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) || true
  rm -f "$SHOTS/$2.png"
  if [ -n "$id" ]; then import -window "$id" "$SHOTS/$2.png" 2>/dev/null || true; fi
}
photo() { photo_window "$TITLE" "$1"; }  # name: the wizard window
# A window that has just appeared may not have painted yet on a busy
# machine (Xvfb shows black): photograph again until the pixel at x,y is
# not black, for at most 10 s. A wrong colour still fails the check after.
photo_painted() {  # name x y
  local _
  local colour
  for _ in $(seq 20); do
    photo "$1"
    colour=$(pixel "$1" "$2" "$3")
    [ -n "$colour" ] && [ "$colour" != "0,0,0" ] && return
    sleep 0.5
  done
}
pixel() {  # name x y: the colour of a pixel of a screenshot as "r,g,b"
  local p="p{$2,$3}"
  convert "$SHOTS/$1.png" -format "%[fx:round(255*$p.r)],%[fx:round(255*$p.g)],%[fx:round(255*$p.b)]" info: 2>/dev/null
}
# NEAR_TOLERANCE (default 8: JPEG is not exact) is how far each channel may be.
near() {  # what expected-rgb actual-rgb
  awk -v a="$2" -v b="$3" -v t="${NEAR_TOLERANCE:-8}" 'BEGIN { split(a, x, ","); split(b, y, ",");
    for (i = 1; i <= 3; i++) { d = x[i] - y[i]; if (d < -t || d > t || y[i] == "") exit 1 } }' ||
    fail "$1: expected a colour near [$2], got [$3]"
}
start_setup() {  # prefix setup
  ANZ_WINEPREFIX=$1 timeout 300 "$SCRIPTS/wine-run" "$2" x >"$WORK/run.out" 2>&1 &
  SETUP_PID=$!
}
wait_setup_end() {  # seconds; SETUP_RC := exit status of Setup.exe, 124 when it did not end
  SETUP_RC=0
  for _ in $(seq $(($1 * 10))); do
    kill -0 "$SETUP_PID" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$SETUP_PID" 2>/dev/null; then
    kill "$SETUP_PID" 2>/dev/null
    SETUP_RC=124
    return
  fi
  wait "$SETUP_PID" || SETUP_RC=$?
}
