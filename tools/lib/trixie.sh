# shellcheck shell=bash
# A Debian 13 (trixie) tree kept once per machine, for running the tests on
# the newer compositors. Sourced by tools/trixie (bash, set -euo pipefail, as
# root):
#
#   trixie_init CACHE          the tree lives in CACHE/tree, its minbase in
#                              CACHE/base; takes CACHE/lock (a second run waits)
#   trixie_packages            the tree's package list, one a line, sorted:
#                              tools/packages.txt less the "-" lines of
#                              tools/trixie-packages.txt, plus its other lines
#   trixie_ensure              makes the tree unless its stamp (a digest of
#                              the package list) matches; returns 3 after one
#                              line when the archive cannot be reached
#   trixie_mount SOURCE        proc, sys, dev, a fresh /tmp and SOURCE read-only
#                              at /src; everything is unmounted at exit; returns
#                              non-zero when a mount is refused
#   trixie_run COMMAND...      COMMAND in the tree as root, with a clean environment;
#                              ended with all it started when the run is interrupted
#
# The minbase (debootstrap) is kept apart from the tree so that a changed
# package list costs one apt-get install, not a new debootstrap.

trixie_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
trixie_cache=
trixie_child=
trixie_mounted=()
trixie_suite=trixie

trixie_say() { echo "tools/trixie: $*"; }

# The Debian mirror this machine's apt uses, from either form of its sources.
trixie_mirror() {
  local found
  found=$(sed -n 's|^deb \(\[[^]]*\] \)\?\(https\?://[^ ]*debian[^ ]*\) [a-z]* .*|\2|p' \
    /etc/apt/sources.list 2>/dev/null | grep -v security | head -n1 || true)
  if [[ -z $found ]]; then
    found=$(awk '/^URIs:/ && $2 ~ /debian/ && $2 !~ /security/ {print $2; exit}' \
      /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  fi
  echo "${found:-http://deb.debian.org/debian}"
}

trixie_packages() {
  local list=$trixie_lib/../packages.txt extra=$trixie_lib/../trixie-packages.txt
  local -A drop=()
  local line
  while read -r line; do
    [[ $line == -* ]] && drop[${line#-}]=1
  done < <(grep -v '^\s*#' "$extra" | grep -v '^\s*$')
  {
    grep -v '^\s*#' "$list" | grep -v '^\s*$'
    grep -v '^\s*#' "$extra" | grep -v '^\s*$' | grep -v '^-'
  } | while read -r line; do
    [[ -n ${drop[$line]:-} ]] || echo "$line"
  done | sort -u
}

# shellcheck disable=SC2317  # called from the trap
trixie_cleanup() {
  local i proc
  # Interrupted: what still runs in the tree is this run's (the lock is held).
  if [[ -n $trixie_child ]]; then
    kill -TERM -- "-$trixie_child" 2>/dev/null || true
    for proc in /proc/[0-9]*; do
      [[ $(readlink "$proc/root" 2>/dev/null) == "$trixie_cache/tree" ]] && kill -KILL "${proc#/proc/}" 2>/dev/null
    done
    wait 2>/dev/null || true
    trixie_child=
  fi
  for ((i = ${#trixie_mounted[@]} - 1; i >= 0; i--)); do
    umount -R "${trixie_mounted[i]}" 2>/dev/null || umount -R -l "${trixie_mounted[i]}" 2>/dev/null || true
  done
  trixie_mounted=()
}

trixie_init() {
  trixie_cache=$1
  mkdir -p "$trixie_cache"
  exec {trixie_lock}>"$trixie_cache/lock"
  if ! flock -n "$trixie_lock"; then
    trixie_say "waiting for another run that holds $trixie_cache/lock"
    flock "$trixie_lock"
  fi
  trap trixie_cleanup EXIT
  trap 'exit 130' INT TERM
}

trixie_bind() { # SOURCE TARGET-IN-TREE [mount options...]
  local source=$1 target=$2
  shift 2
  mkdir -p "$target" || return 1
  mount "$@" "$source" "$target" || return 1
  trixie_mounted+=("$target")
}

# Mounts for running apt or tests in ROOT.
trixie_mount_system() { # ROOT
  local root=$1
  trixie_bind proc "$root/proc" -t proc &&
    trixie_bind sysfs "$root/sys" -t sysfs &&
    trixie_bind /dev "$root/dev" --rbind &&
    # Unmounting the tree's copy must never reach the machine's /dev.
    mount --make-rslave "$root/dev" &&
    trixie_bind tmpfs "$root/tmp" -t tmpfs -o mode=1777,nosuid,nodev
}

trixie_in() { # ROOT COMMAND...
  local root=$1
  shift
  chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

trixie_reachable() { # MIRROR
  local probe
  probe=$(mktemp)
  if timeout 60 /usr/lib/apt/apt-helper download-file "$1/dists/$trixie_suite/Release" "$probe" \
    >/dev/null 2>&1; then
    rm -f "$probe"
    return 0
  fi
  rm -f "$probe"
  return 1
}

trixie_ensure() {
  local tree=$trixie_cache/tree base=$trixie_cache/base log=$trixie_cache/make.log
  local stamp want mirror started=$SECONDS
  want=$(trixie_packages | sha256sum | cut -d' ' -f1)
  stamp=$(cat "$tree/.trelin-stamp" 2>/dev/null || true)
  if [[ $stamp == "$want" ]]; then
    trixie_say "reusing the Debian 13 tree in $tree (its package list is unchanged)"
    return 0
  fi
  mirror=$(trixie_mirror)
  if [[ ! -f $base/.trelin-base ]] && ! trixie_reachable "$mirror"; then
    trixie_say "skipped: $mirror cannot be reached, so no Debian 13 tree can be made here"
    return 3
  fi
  : >"$log"
  if [[ ! -f $base/.trelin-base ]]; then
    rm -rf --one-file-system "$base.new"
    trixie_say "making a Debian 13 minbase from $mirror in $base (about 100 MB of download; log: $log)"
    if ! debootstrap --variant=minbase "$trixie_suite" "$base.new" "$mirror" >>"$log" 2>&1; then
      rm -rf --one-file-system "$base.new"
      if ! trixie_reachable "$mirror"; then
        trixie_say "skipped: debootstrap lost $mirror; no Debian 13 tree can be made here"
        return 3
      fi
      trixie_say "debootstrap failed; its log ends:"
      tail -n 15 "$log" >&2
      return 1
    fi
    echo "$trixie_suite minbase from $mirror" >"$base.new/.trelin-base"
    mv "$base.new" "$base"
  fi
  if [[ -n $stamp || -d $tree ]]; then
    trixie_say "the package list changed: making the tree again from the minbase"
  fi
  rm -rf --one-file-system "$tree" "$tree.new"
  cp -a "$base" "$tree.new"
  cp /etc/resolv.conf "$tree.new/etc/resolv.conf"
  local -a packages
  mapfile -t packages < <(trixie_packages)
  trixie_say "installing ${#packages[@]} packages in the tree (about 500 MB of download, 2.3 GB on disk)"
  if ! trixie_mount_system "$tree.new" 2>>"$log"; then
    trixie_cleanup
    trixie_say "skipped: the tree's mounts (proc, sys, dev) are refused here"
    return 3
  fi
  local status=0
  {
    trixie_in "$tree.new" apt-get update -q &&
      trixie_in "$tree.new" DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        "${packages[@]}" &&
      trixie_in "$tree.new" apt-get clean
  } >>"$log" 2>&1 || status=$?
  trixie_cleanup
  if ((status)); then
    trixie_say "apt-get in the tree failed (status $status); its log ends:"
    tail -n 15 "$log" >&2
    return 1
  fi
  echo "$want" >"$tree.new/.trelin-stamp"
  mv "$tree.new" "$tree"
  trixie_say "the tree is ready in $((SECONDS - started)) s ($(du -sh --one-file-system "$tree" | cut -f1) on disk)"
}

trixie_mount() { # SOURCE
  local tree=$trixie_cache/tree
  trixie_mount_system "$tree" &&
    trixie_bind "$1" "$tree/src" --bind &&
    mount -o remount,bind,ro "$tree/src"
}

# In a process group of its own, waited for, so that an interrupted run can
# end it and what it started.
trixie_run() {
  local status=0
  setsid chroot "$trixie_cache/tree" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@" &
  trixie_child=$!
  wait "$trixie_child" || status=$?
  trixie_child=
  return "$status"
}
