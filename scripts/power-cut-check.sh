#!/usr/bin/env bash
# Emulates a power cut after `xdlhost convert` has succeeded: the output is
# written onto a fresh ext4 file system in a loop-mounted image, the image is
# copied DELAY seconds after xdlhost exits (what the disk held at that
# moment), and the copy is mounted (its journal replayed) to see what the
# output became: the whole new file, the old one, missing, or damaged.
# Needs root (mount) and loop devices. Not part of `make test`: each case
# waits for the file system's own writeback to show what it leaves.
# Usage: scripts/power-cut-check.sh XDLHOST INPUT
set -euo pipefail
xdlhost=$(realpath "$1")
input=$(realpath "$2")
work=$(mktemp -d)
trap 'umount "$work/mnt" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/mnt"
"$xdlhost" convert "$input" "$work/reference.jpg" --quiet

# cut CASE SYNC MOUNT_OPTIONS DELAY
cut() {
  local case=$1 sync=$2 options=$3 delay=$4 flag=() result
  [[ $sync == no ]] && flag=(--no-sync)
  rm -f "$work/disk.img" "$work/cut.img"
  truncate -s 64M "$work/disk.img"
  mkfs.ext4 -q -F "$work/disk.img"
  mount -o "loop${options:+,$options}" "$work/disk.img" "$work/mnt"
  if [[ $case == replace ]]; then
    echo old >"$work/mnt/out.jpg"
    sync
  fi
  "$xdlhost" convert "$input" "$work/mnt/out.jpg" --quiet "${flag[@]}"
  sleep "$delay"
  cp --sparse=always "$work/disk.img" "$work/cut.img"
  umount "$work/mnt"
  mount -o loop "$work/cut.img" "$work/mnt"
  if [[ ! -e $work/mnt/out.jpg ]]; then
    result="missing"
  elif cmp -s "$work/mnt/out.jpg" "$work/reference.jpg"; then
    result="the whole new file"
  elif [[ $(cat "$work/mnt/out.jpg") == old ]]; then
    result="the old file"
  else
    result="damaged ($(stat -c %s "$work/mnt/out.jpg") bytes)"
  fi
  umount "$work/mnt"
  printf '%-8s %-10s %-16s cut %2ss after exit: %s\n' "$case" "${flag[*]:-synced}" "${options:-defaults}" "$delay" \
    "$result"
}

for case in new replace; do
  for options in "" noauto_da_alloc; do
    for sync in yes no; do
      for delay in 0 7; do cut "$case" "$sync" "$options" "$delay"; done
    done
  done
done
