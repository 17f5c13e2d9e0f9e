# shellcheck shell=bash
# tools/soak --wayland [SECONDS]: the plain build's trelin on a private
# headless sway while toplevels of the current application open and close
# every 200 ms (each lives a second): our test client's, or with
# TRELIN_SOAK_WAYLAND_CLIENT=foot foot's (footclient windows of one foot
# server: a real application with a desktop entry and an SVG icon). Reports trelin's
# VmRSS and RssAnon at start (first paint, nothing current), idle (after the
# first activation, which looks the application's entry and icon up, and ten
# seconds of quiet) and every ten seconds under churn, then the growth from
# idle to the end. Exits non-zero when trelin ends badly or its VmRSS under
# churn ends more than TRELIN_SOAK_WAYLAND_MIB (default 2) MiB above idle.
# Sourced by tools/soak after desktop.sh, with $top set.

soak_wayland() {
  local seconds=${1:-60}
  [[ $seconds =~ ^[0-9]+$ ]] || {
    echo "usage: tools/soak --wayland [SECONDS]" >&2
    return 2
  }
  local bound_mib=${TRELIN_SOAK_WAYLAND_MIB:-2}
  local build=${TRELIN_SOAK_PLAIN_BUILD:-$top/build}
  local trelin=$build/TrelinApp/trelin client=$build/harness/wl_client
  local program
  for program in "$trelin" "$client"; do
    [[ -x $program ]] || {
      echo "soak: $program is missing; build first (tools/build $build ...)" >&2
      return 1
    }
  done
  command -v sway >/dev/null || {
    echo "soak: sway is missing (tools/deps installs it)" >&2
    return 1
  }
  desktop_init soak
  # shellcheck disable=SC2154  # desktop_work is set by desktop_init (desktop.sh)
  local work=$desktop_work runtime=$desktop_work/runtime
  mkdir -m 0700 "$runtime" "$work/home"
  printf '%s\n' "xwayland disable" "output HEADLESS-1 resolution 1280x800 position 0 0" \
    "default_border none" "focus_follows_mouse no" >"$work/sway.conf"
  chmod 0755 "$work"
  chmod 0644 "$work/sway.conf"
  local as_user=()
  if ((EUID == 0)); then
    # sway refuses to run as root: the compositor runs as nobody.
    chown nobody:nogroup "$runtime" "$work/home"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  fi
  desktop_spawn env XDG_RUNTIME_DIR="$runtime" HOME="$work/home" WLR_BACKENDS=headless \
    WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 "${as_user[@]}" sway -c "$work/sway.conf" \
    >"$work/sway.log" 2>&1
  soak_sway_socket() { compgen -G "$runtime/wayland-[0-9]" >/dev/null; }
  desktop_wait_for 30 "sway to make its socket" soak_sway_socket
  XDG_RUNTIME_DIR=$runtime
  WAYLAND_DISPLAY=$(compgen -G "$runtime/wayland-[0-9]" | head -n1)
  export XDG_RUNTIME_DIR WAYLAND_DISPLAY
  unset DISPLAY

  local answer
  coproc soak_wl { exec "$client"; }
  # shellcheck disable=SC2154  # soak_wl_PID is set by coproc
  desktop_track "$soak_wl_PID"
  soak_wl_send() {
    echo "$*" >&"${soak_wl[1]}"
    while read -r -t 30 answer <&"${soak_wl[0]}"; do
      [[ $answer != ok ]] || return 0
      [[ $answer != error* ]] || break
    done
    desktop_say "the test client did not do \"$*\" ($answer)"
    return 1
  }
  local foot=0
  if [[ ${TRELIN_SOAK_WAYLAND_CLIENT:-} == foot ]]; then
    foot=1
    desktop_spawn foot --log-level=error --server="$work/foot.sock"
    soak_foot_up() { [[ -S $work/foot.sock ]]; }
    desktop_wait_for 30 "foot's server" soak_foot_up
    desktop_spawn footclient --log-level=error --server-socket="$work/foot.sock" --title anchor sleep 100000
  else
    soak_wl_send window anchor org.trelin.soak.Churn "$(printf anchor | od -An -tx1 | tr -d ' \n')"
  fi
  XDG_STATE_HOME=$work/state "$trelin" >"$work/trelin.stdout" 2>"$work/trelin.stderr" </dev/null &
  local pid=$!
  desktop_track "$pid"
  soak_kib() { awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status" 2>/dev/null || true; }
  soak_trelin_up() { [[ -n $(soak_kib "$pid" VmRSS) ]]; }
  desktop_wait_for 30 "trelin to start" soak_trelin_up
  soak_shown() { grep -q "NULL Icon" "$work/trelin.stdout"; }
  desktop_wait_for 30 "trelin's first paint" soak_shown
  echo "soak: wayland: at start, nothing current yet: VmRSS $(soak_kib "$pid" VmRSS) KiB," \
    "RssAnon $(soak_kib "$pid" RssAnon) KiB"
  soak_anchor_active() { soak_wl_send activate "$(printf anchor | od -An -tx1 | tr -d ' \n')" 2>/dev/null; }
  desktop_wait_for 30 "the anchor window to be listed and activated" soak_anchor_active
  local waited=$((SECONDS + 10))
  while ((SECONDS < waited)); do sleep 1; done
  local idle_rss idle_anon
  idle_rss=$(soak_kib "$pid" VmRSS)
  idle_anon=$(soak_kib "$pid" RssAnon)
  echo "soak: wayland: idle: VmRSS $idle_rss KiB, RssAnon $idle_anon KiB"

  local start=$SECONDS next_report=$((SECONDS + 10)) n=0 title
  while ((SECONDS - start < seconds)); do
    if ((foot)); then
      desktop_spawn footclient --log-level=error --server-socket="$work/foot.sock" --title "churn $n" sleep 1
    else
      title=$(printf 'churn %d' "$n" | od -An -tx1 | tr -d ' \n')
      soak_wl_send window "w$n" org.trelin.soak.Churn "$title" || break
      ((n < 5)) || soak_wl_send close "w$((n - 5))" || break
    fi
    n=$((n + 1))
    sleep 0.2
    if ((SECONDS >= next_report)); then
      echo "soak: wayland: $((SECONDS - start)) s, $n windows: VmRSS $(soak_kib "$pid" VmRSS) KiB," \
        "RssAnon $(soak_kib "$pid" RssAnon) KiB"
      next_report=$((next_report + 10))
    fi
  done
  local end_rss end_anon
  end_rss=$(soak_kib "$pid" VmRSS)
  end_anon=$(soak_kib "$pid" RssAnon)
  echo "soak: wayland: after $((SECONDS - start)) s and $n windows: VmRSS $end_rss KiB" \
    "($(((end_rss - idle_rss))) KiB above idle), RssAnon $end_anon KiB ($(((end_anon - idle_anon))) KiB above idle)"
  local failed=0
  desktop_alive "$pid" || {
    echo "soak: FAIL: wayland: trelin ended during the soak: $(tail -n 3 "$work/trelin.stderr")"
    failed=1
  }
  if ((end_rss - idle_rss > bound_mib * 1024)); then
    echo "soak: FAIL: wayland: VmRSS under churn is $(((end_rss - idle_rss) / 1024)) MiB above idle (bound $bound_mib MiB)"
    failed=1
  fi
  return "$failed"
}
