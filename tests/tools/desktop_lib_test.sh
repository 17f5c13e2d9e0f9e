#!/usr/bin/env bash
# Cases for tools/lib/desktop.sh, each in a script of its own that sources the
# library as tools/run does:
#   desktop_lib_test.sh CASE SOURCE_DIR
# CASE is one of: gives-up, cleanup, missing-client, demo-display.
set -euo pipefail
case_name=$1 source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Runs the script body $1 under bash with the library sourced; its standard
# error goes to $scratch/err, its standard output to $scratch/out.
run_script() {
  local status=0
  bash -c "set -euo pipefail
source '$source/tools/lib/desktop.sh'
desktop_init desktop-lib-test
$1" >"$scratch/out" 2>"$scratch/err" || status=$?
  return "$status"
}

# A wait that runs out returns non-zero and says what it waited for; one that
# is met returns zero and says nothing.
case_gives_up() {
  if run_script 'desktop_wait_for 1 "the moon to rise" false'; then
    fail "a wait for a command that never succeeds returned 0"
  fi
  grep -qx 'desktop-lib-test: gave up after 1 s waiting for the moon to rise' "$scratch/err" ||
    fail "the wait did not say what it gave up on: $(cat "$scratch/err")"
  run_script 'desktop_wait_for 5 "a file" test -e /' || fail "a wait for a condition already met failed"
  [[ ! -s $scratch/err ]] || fail "a wait that was met said: $(cat "$scratch/err")"
}

# A desktop with a manager and a client: the client is listed, and when the
# script ends every process it started is gone and so is its scratch folder.
case_cleanup() {
  # shellcheck disable=SC2016  # expanded by the script that runs it
  run_script 'desktop_start_xvfb 320x240x24
desktop_start_wm openbox
desktop_start_client "lib test client" -- xlogo -geometry 40x40+10+10 -title "lib test client"
desktop_listed_titles | grep -qxF "lib test client"
desktop_spawn sleep 1000
echo "pids ${desktop_pids[*]}"
echo "work $desktop_work"' || fail "the desktop did not start: $(cat "$scratch/err")"
  local pids work pid
  pids=$(sed -n 's/^pids //p' "$scratch/out")
  work=$(sed -n 's/^work //p' "$scratch/out")
  (($(wc -w <<<"$pids") >= 4)) || fail "expected Xvfb, the manager, the client and sleep among: $pids"
  for pid in $pids; do
    [[ ! -e /proc/$pid ]] || [[ $(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null) == Z ]] ||
      fail "process $pid ($(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)) outlived the script"
  done
  [[ -n $work && ! -e $work ]] || fail "the scratch folder $work is left behind"
}

# A client whose window never shows is started again, then given up on with a
# message naming the title it waited for and what the manager does list.
case_missing_client() {
  if run_script 'desktop_client_seconds=3
desktop_start_xvfb 320x240x24
desktop_start_wm openbox
desktop_start_client "a window never shown" -- sleep 1000'; then
    fail "a client whose window never shows was taken as started"
  fi
  grep -q 'starting it again' "$scratch/err" || fail "the client was not started again: $(cat "$scratch/err")"
  grep -q 'gave up after 3 s waiting for the window manager to list "a window never shown" (sleep' "$scratch/err" ||
    fail "the give-up message does not name the title and the command: $(cat "$scratch/err")"
  grep -q 'it lists: ' "$scratch/err" || fail "the give-up message does not say what is listed"
}

# The display number: TRELIN_DEMO_DISPLAY's when given (digits only, else a
# refusal that names it), the first free one otherwise; either way said.
case_demo_display() {
  local number=$((200 + $$ % 500))
  while [[ -e /tmp/.X11-unix/X$number || -e /tmp/.X$number-lock ]]; do number=$((number + 1)); done
  # shellcheck disable=SC2016  # expanded by the script that runs it
  TRELIN_DEMO_DISPLAY=$number run_script 'desktop_start_xvfb 320x240x24
echo "display $DISPLAY"
xdpyinfo >/dev/null' || fail "Xvfb on :$number did not start: $(cat "$scratch/err")"
  grep -qx "display :$number" "$scratch/out" || fail "DISPLAY is not :$number: $(cat "$scratch/out")"
  grep -qxF "desktop-lib-test: Xvfb on :$number (TRELIN_DEMO_DISPLAY)" "$scratch/err" ||
    fail "the display taken was not said: $(cat "$scratch/err")"
  if TRELIN_DEMO_DISPLAY='1 -ac' run_script 'desktop_start_xvfb 320x240x24'; then
    fail "a TRELIN_DEMO_DISPLAY that is no number was taken"
  fi
  grep -qF 'TRELIN_DEMO_DISPLAY must be a display number' "$scratch/err" ||
    fail "the refusal does not name TRELIN_DEMO_DISPLAY: $(cat "$scratch/err")"
  (
    unset TRELIN_DEMO_DISPLAY
    run_script 'desktop_start_xvfb 320x240x24'
  ) || fail "Xvfb on a free display did not start: $(cat "$scratch/err")"
  grep -qE '^desktop-lib-test: Xvfb on :[0-9]+ \(the first free display number\)$' "$scratch/err" ||
    fail "the free display taken was not said: $(cat "$scratch/err")"
}

case "$case_name" in
gives-up | cleanup | missing-client | demo-display) "case_${case_name//-/_}" ;;
*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac
if ((failures > 0)); then
  echo "$failures failure(s) in $case_name" >&2
  exit 1
fi
echo "$case_name: ok"
