#!/usr/bin/env bash
# The README's GNU parallel recipe, for real: four shards of one tree, run by
# `parallel --sshlogin` partly here and partly through ssh to an sshd on
# 127.0.0.1 that this script starts (a high port, a throwaway host key and
# user key, its own configuration, all in a temporary folder) and stops at
# the end. Together the shards must write what one whole run writes, each
# file once. Skipped (77) where sshd or GNU parallel is not installed.
#
#   shard_over_ssh.sh XDLHOST PLUGIN MAKE_SAMPLES
set -euo pipefail
xdlhost=$1 plugin=$2 make_samples=$3
sshd=$(command -v sshd || echo /usr/sbin/sshd)
for tool in "$sshd" ssh ssh-keygen parallel python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
sshd_pid=
cleanup() {
  if [[ -n $sshd_pid ]]; then kill "$sshd_pid" 2>/dev/null || true; wait "$sshd_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"

# A port nobody listens on, from the kernel.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/user_key"
cp "$work/user_key.pub" "$work/authorized_keys"
cat > "$work/sshd_config" <<CONFIG
ListenAddress 127.0.0.1
Port $port
HostKey $work/host_key
PidFile $work/sshd.pid
AuthorizedKeysFile $work/authorized_keys
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
StrictModes no
UsePAM no
CONFIG
cat > "$work/ssh_config" <<CONFIG
Host xdlhost-test
  HostName 127.0.0.1
  Port $port
  User $(id -un)
  IdentityFile $work/user_key
  IdentitiesOnly yes
  UserKnownHostsFile $work/known_hosts
  StrictHostKeyChecking accept-new
  BatchMode yes
  ConnectTimeout 10
CONFIG
# As root, sshd wants its privilege separation folder, which the package
# only makes when its service starts.
if [[ $(id -u) -eq 0 && ! -d /run/sshd ]]; then mkdir -p -m 755 /run/sshd; fi
"$sshd" -D -e -f "$work/sshd_config" 2>"$work/sshd.log" &
sshd_pid=$!
for _ in $(seq 100); do
  if ssh -F "$work/ssh_config" xdlhost-test true 2>/dev/null; then break; fi
  kill -0 "$sshd_pid" 2>/dev/null || { echo "sshd did not start:"; cat "$work/sshd.log"; exit 1; }
  sleep 0.1
done
ssh -F "$work/ssh_config" xdlhost-test true || { echo "cannot log in to the test sshd:"; cat "$work/sshd.log"; exit 1; }

# A tree of pictures in four folders, on "shared" storage (here: one disk).
python3 "$make_samples" "$work/samples" >/dev/null
for month in 01 02 03 04; do
  mkdir -p "$work/photos/2024/$month"
  for sample in "$work"/samples/*; do cp "$sample" "$work/photos/2024/$month/"; done
done
# grey.bmp and grey.pgm (and photo.*) would share outputs: --keep-extension.
"$xdlhost" batch -r --keep-extension --quiet --plugin "$plugin" -o "$work/whole" "$work/photos"

# The recipe: shard numbers as arguments; two at a time here (:) and two
# through ssh.
seq 1 4 | timeout 120 parallel --will-cite --sshlogin ":,2/ssh -F $work/ssh_config xdlhost-test" \
  "$xdlhost" batch -r --keep-extension --quiet --plugin "$plugin" --shard {}/4 \
  --report "$work/shard-{}.jsonl" -o "$work/sharded" "$work/photos"

failures=0
check() {
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
check "the shards wrote what one whole run writes" diff -r "$work/whole" "$work/sharded"
check "each output was written by exactly one shard, and every shard had work" python3 - "$work" <<'PYTHON'
import json, os, sys, glob
work = sys.argv[1]
outputs = []
for k in range(1, 5):
    rows = [json.loads(line) for line in open(os.path.join(work, f"shard-{k}.jsonl"))]
    assert rows, f"shard {k} converted nothing"
    assert all(r["status"] == "converted" for r in rows), rows
    outputs += [r["output"] for r in rows]
files = [p for p in glob.glob(os.path.join(work, "whole", "**"), recursive=True) if os.path.isfile(p)]
assert len(outputs) == len(set(outputs)) == len(files), (len(outputs), len(set(outputs)), len(files))
PYTHON
check "some shards ran through ssh" grep -q "Accepted publickey" "$work/sshd.log"
[[ $failures -eq 0 ]]
