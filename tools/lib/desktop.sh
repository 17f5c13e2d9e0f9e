# shellcheck shell=bash
# A private desktop for a script: an Xvfb server on a free display, a window
# manager that really manages windows, clients that are really listed, and
# everything stopped by process id at exit. Sourced by tools/run, tools/soak
# and tools/compare (bash, with set -euo pipefail):
#
#   desktop_init NAME          messages start with "NAME: "; makes the scratch
#                              folder $desktop_work; stops everything at exit
#   desktop_start_xvfb [SCREEN]             Xvfb (default 1280x800x24) on the display
#                              number $TRELIN_DEMO_DISPLAY when set (digits only), else on
#                              the first free one; says which; exports DISPLAY
#   desktop_start_wm NAME [OPTION...]       a window manager with a configuration of its
#                              own (see desktop_wm_openbox); returns once it has managed a
#                              probe window
#   desktop_start_client TITLE... -- COMMAND...
#                              starts COMMAND and returns once the window manager lists a
#                              window of each TITLE; a client whose window was missed is
#                              started again, for up to $desktop_client_seconds (90) s
#   desktop_spawn COMMAND...   starts COMMAND in the background (output to /dev/null unless
#                              redirected), stopped at exit; its pid in $desktop_pid
#   desktop_track PID          stops PID at exit too (for processes started with `&`)
#   desktop_untrack PID        forgets PID (the script waited for it itself)
#   desktop_stop PID           stops it now: TERM, then KILL after 5 s
#   desktop_wait_for SECONDS WHAT COMMAND...
#                              polls COMMAND every 0.1 s until it succeeds; when time runs
#                              out says "NAME: gave up after SECONDS s waiting for WHAT"
#                              and returns 1
#   desktop_listed_titles      the titles of the windows the manager lists, one a line
#
# Every function returns non-zero after saying what went wrong, so that under
# set -e the script ends there. Another window manager is one more
# desktop_wm_<name> function; another kind of desktop (a headless Wayland
# compositor) is one more desktop_start_<kind> beside desktop_start_xvfb, using
# the same spawn, wait and stop.

desktop_name=desktop
desktop_work=
desktop_pid=
desktop_client_pid=
desktop_pids=()
desktop_wm_command=()
desktop_client_seconds=90

desktop_say() { echo "$desktop_name: $*" >&2; }

desktop_init() {
  desktop_name=$1
  desktop_work=$(mktemp -d "/tmp/trelin-${desktop_name##*/}-XXXXXX")
  trap desktop_cleanup EXIT
  trap 'exit 130' INT TERM
}

# True while PID runs: neither gone nor a zombie waiting to be reaped.
desktop_alive() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [[ ${stat:0:1} != Z ]]
}

desktop_track() { desktop_pids+=("$1"); }

desktop_untrack() {
  local i
  for i in "${!desktop_pids[@]}"; do
    [[ ${desktop_pids[i]} != "$1" ]] || unset 'desktop_pids[i]'
  done
}

desktop_spawn() {
  "$@" </dev/null &
  desktop_pid=$!
  desktop_track "$desktop_pid"
}

desktop_stop() {
  local pid=$1 i
  kill -TERM "$pid" 2>/dev/null || true
  for ((i = 0; i < 50; i++)); do
    desktop_alive "$pid" || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  desktop_untrack "$pid"
}

# The last started first: clients, then the window manager, then the server.
# shellcheck disable=SC2317  # called from the trap
desktop_cleanup() {
  local pids=("${desktop_pids[@]}") i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    desktop_stop "${pids[i]}"
  done
  [[ -z $desktop_work ]] || rm -rf "$desktop_work"
}

desktop_wait_for() {
  local seconds=$1 what=$2
  shift 2
  # SECONDS counts whole seconds: one more makes the wait at least that long.
  local deadline=$((SECONDS + seconds + 1))
  until "$@" >/dev/null 2>&1; do
    if ((SECONDS >= deadline)); then
      desktop_say "gave up after $seconds s waiting for $what"
      return 1
    fi
    sleep 0.1
  done
}

# ---- the X server

desktop_display_written() { [[ -s $desktop_work/display ]] || ! desktop_alive "$1"; }

desktop_start_xvfb() {
  local screen=${1:-1280x800x24}
  command -v Xvfb >/dev/null || {
    desktop_say "Xvfb is missing (tools/deps installs it)"
    return 1
  }
  # The server writes its display number to fd 3 once it accepts clients: the
  # one asked for, or the first free one it found.
  local asked=() which="the first free display number"
  if [[ -n ${TRELIN_DEMO_DISPLAY:-} ]]; then
    [[ $TRELIN_DEMO_DISPLAY =~ ^[0-9]{1,5}$ ]] || {
      desktop_say "TRELIN_DEMO_DISPLAY must be a display number (digits only), not \"$TRELIN_DEMO_DISPLAY\""
      return 1
    }
    asked=(":$TRELIN_DEMO_DISPLAY")
    which="TRELIN_DEMO_DISPLAY"
  fi
  Xvfb "${asked[@]}" -displayfd 3 -noreset -nolisten tcp -screen 0 "$screen" 3>"$desktop_work/display" \
    >"$desktop_work/xvfb.log" 2>&1 </dev/null &
  desktop_track $!
  local xvfb=$!
  desktop_wait_for 30 "Xvfb to print its display number" desktop_display_written "$xvfb" || return 1
  if ! desktop_alive "$xvfb"; then
    desktop_say "Xvfb exited before it printed a display number ($which): $(tail -n 3 "$desktop_work/xvfb.log")"
    return 1
  fi
  DISPLAY=:$(head -n 1 "$desktop_work/display")
  export DISPLAY
  desktop_say "Xvfb on $DISPLAY ($which)"
}

# ---- the window manager

desktop_listed_titles() {
  # wmctrl -l: id, desktop, client machine, then the title as it is.
  wmctrl -l 2>/dev/null | sed -E 's/^0x[0-9a-fA-F]+ +-?[0-9]+ +[^ ]+ //'
}

desktop_quoted() { printf '"%s" ' "$@" | sed 's/ $//'; }
desktop_quoted_listed() {
  local titles
  mapfile -t titles < <(desktop_listed_titles)
  if ((${#titles[@]})); then desktop_quoted "${titles[@]}"; else echo nothing; fi
}

desktop_lists_all() {
  local listed title
  listed=$(desktop_listed_titles)
  for title in "$@"; do
    grep -qxF -- "$title" <<<"$listed" || return 1
  done
}

desktop_lists_none() { ! desktop_listed_titles | grep -qxF -- "$1"; }

desktop_has_manager() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# desktop_wm_NAME DIR [OPTION...]: writes the manager's configuration under
# DIR (which also stands in for HOME) and sets desktop_wm_command. Every
# configuration gives new windows no focus and has one desktop.
desktop_wm_openbox() {  # options: focus-new (new windows take the focus)
  local dir=$1 focus_new=no
  shift
  [[ ${1:-} != focus-new ]] || focus_new=yes
  mkdir -p "$dir/openbox"
  cat >"$dir/openbox/rc.xml" <<XML
<?xml version="1.0"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>$focus_new</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
</openbox_config>
XML
  desktop_wm_command=(openbox --sm-disable --config-file "$dir/openbox/rc.xml")
}

desktop_start_wm() {
  local name=$1
  shift
  if ! declare -F "desktop_wm_$name" >/dev/null; then
    desktop_say "no window manager called $name here"
    return 1
  fi
  command -v "$name" >/dev/null || {
    desktop_say "$name is missing (tools/deps installs it)"
    return 1
  }
  local dir=$desktop_work/$name
  mkdir -p "$dir"
  "desktop_wm_$name" "$dir" "$@"
  HOME=$dir XDG_CONFIG_HOME=$dir desktop_spawn "${desktop_wm_command[@]}" >"$desktop_work/$name.log" 2>&1
  local wm=$desktop_pid
  desktop_wait_for 30 "$name to set _NET_SUPPORTING_WM_CHECK" desktop_has_manager || return 1
  # A manager may announce itself before it manages maps (openbox does), and
  # a window mapped in between stays unmanaged: ready means a probe window
  # has been managed and then let go.
  local probe="trelin-probe-$$"
  desktop_start_client "$probe" -- xlogo -geometry 16x16+0+0 -title "$probe" || return 1
  desktop_stop "$desktop_client_pid"
  desktop_wait_for 30 "$name to let the probe window go" desktop_lists_none "$probe" || return 1
  desktop_alive "$wm" || {
    desktop_say "$name exited: $(tail -n 3 "$desktop_work/$name.log")"
    return 1
  }
}

# ---- clients

# Sets desktop_client_pid to the client's pid. A client that exits first (ico
# with threads sometimes aborts as it starts) or whose window is not listed
# within a few seconds (it was missed) is started again, waiting twice as long
# each time: a loaded machine is slow, not lost.
desktop_start_client() {
  local titles=()
  while [[ $# -gt 0 && $1 != -- ]]; do
    titles+=("$1")
    shift
  done
  shift
  local deadline=$((SECONDS + desktop_client_seconds + 1)) patience=2
  while :; do
    desktop_spawn "$@" >/dev/null 2>&1
    desktop_client_pid=$desktop_pid
    local until=$((SECONDS + patience + 1)) why="not listed within $patience s"
    while ((SECONDS < until)); do
      desktop_lists_all "${titles[@]}" && return 0
      desktop_alive "$desktop_client_pid" || {
        why="exited"
        break
      }
      sleep 0.1
    done
    desktop_stop "$desktop_client_pid"
    if ((SECONDS >= deadline)); then
      desktop_say "gave up after $desktop_client_seconds s waiting for the window manager to list" \
        "$(desktop_quoted "${titles[@]}")" \
        "($1 $why); it lists: $(desktop_quoted_listed)"
      return 1
    fi
    desktop_say "$(desktop_quoted "${titles[@]}") ($1) $why; starting it again"
    [[ $why != exited ]] || sleep 0.5
    patience=$((patience < 16 ? patience * 2 : 16))
  done
}
