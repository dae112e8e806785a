#!/usr/bin/env bash
# workflow/scripts/run-chain, the workflow's step for one chain.
#
#   run_chain_test.sh MIGRASTAT_CLI SOURCE_DIR plain|stops
#
# plain: the report and trace appear only when the run completes, and are those of the single
# run; a second run of the same chain waits for the first; a failed run leaves nothing behind.
# stops (skipped when the program cannot keep a checkpoint of a run with a trace): a chain stopped
# by a signal (sent to the script, as a cluster sends it at a time limit) leaves its checkpoint
# and exits with status 4 without a report, and one killed outright keeps the last checkpoint
# written on the way; run again, either goes on from there to the report and trace of the run
# without a stop; a checkpoint of other settings is dropped instead of resumed.
set -euo pipefail
cli=$(realpath "$1")
src=$(realpath "$2")
mode=$3
run_chain=$src/workflow/scripts/run-chain
data=$src/examples/three-populations.txt
if [ "$mode" = stops ] && ! "$run_chain" --can-resume "$cli"; then
  echo "the program cannot keep a checkpoint of a run with a trace; skipping"
  exit 77
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$tmp"
# Long enough for a stop on the way (run-chain passes a signal on after 2 s, so a chain must
# outlast that by far, also on a fast machine); shorter where nothing stops a chain.
iterations=4000000
[ "$mode" = plain ] && iterations=300000
settings=(--iterations "$iterations" --burn-in 50000 --sampling-frequency 20000)

# chain SIGNAL|KILL|- SEED: runs the chain and prints its status. SIGNAL goes to the script once the
# chain iterates; KILL kills the program itself once it has written a checkpoint on the way.
chain() {
  local signal=$1 seed=$2 status=0
  "$run_chain" --program "$cli" --work out/chain1.partial --report out/chain1.report.txt \
    --trace out/chain1.trace.log --checkpoint-every 0.2 -- "$data" --seed "$seed" "${settings[@]}" \
    > chain.out 2>&1 &
  local pid=$!
  if [ "$signal" = KILL ]; then
    for _ in $(seq 1 100); do [ -f out/chain1.partial/checkpoint ] && break; sleep 0.05; done
    kill -KILL "$(pgrep -P "$pid" -x migrastat-cli)"
  elif [ "$signal" != - ]; then
    for _ in $(seq 1 100); do grep -q '^Program is running' chain.out 2> /dev/null && break; sleep 0.05; done
    sleep 0.1
    kill -s "$signal" "$pid"
  fi
  wait "$pid" || status=$?
  echo "$status"
}
single_seed=""
single() { # SEED: the run without a stop (made once per seed)
  [ "$single_seed" = "$1" ] && return
  "$cli" run "$data" --seed "$1" "${settings[@]}" --output single.txt --trace single.log > /dev/null
  single_seed=$1
}
same_as_single() { # WHAT
  cmp single.txt out/chain1.report.txt || fail "$1: the report differs from the run without a stop"
  cmp <(grep -v '^# \(input\|report\):' single.log) <(grep -v '^# \(input\|report\):' out/chain1.trace.log) ||
    fail "$1: the trace differs from the run without a stop"
  [ ! -e out/chain1.partial ] || fail "$1: the working folder is left"
}

if [ "$mode" = plain ]; then
  # Two runs of one chain at once: the second waits for the first, then runs it again.
  chain - 3 > first.status &
  first=$!
  for _ in $(seq 1 100); do [ -e out/chain1.partial ] && break; sleep 0.02; done
  [ ! -e out/chain1.report.txt ] || fail "a report before the run completed"
  "$run_chain" --program "$cli" --work out/chain1.partial --report out/chain1.report.txt \
    --trace out/chain1.trace.log -- "$data" --seed 3 "${settings[@]}" > second.out 2>&1 ||
    fail "second run: $(cat second.out)"
  wait "$first"
  [ "$(cat first.status)" = 0 ] || fail "first run: status $(cat first.status)"
  grep -q '^run-chain: waiting for the previous run of this chain to stop$' second.out ||
    fail "the second run did not wait: $(head -3 second.out)"
  single 3
  same_as_single "two at once"
  [ ! -e out/chain1.partial.lock ] || fail "the lock is left"

  # A run that fails leaves neither report nor working folder.
  rm -rf out
  status=0
  "$run_chain" --program "$cli" --work out/chain1.partial --report out/chain1.report.txt \
    --trace out/chain1.trace.log -- missing.txt --seed 3 > failed.out 2>&1 || status=$?
  [ "$status" = 1 ] || fail "missing genotype file: status $status"
  grep -q "cannot read genotype file 'missing.txt'" failed.out || fail "missing genotype file: $(cat failed.out)"
  [ -z "$(ls out)" ] || fail "a failed run left $(ls out)"
  echo ok
  exit 0
fi

# SIGTERM, as Slurm sends at a time limit, and SIGHUP.
for signal in TERM HUP; do
  rm -rf out
  status=$(chain "$signal" 3)
  [ "$status" = 4 ] || fail "SIG$signal: status $status, not 4: $(cat chain.out)"
  [ -f out/chain1.partial/checkpoint ] || fail "SIG$signal: no checkpoint"
  [ ! -e out/chain1.report.txt ] && [ ! -e out/chain1.trace.log ] || fail "SIG$signal: a report before the end"
  status=$(chain - 3)
  [ "$status" = 0 ] || fail "SIG$signal, run again: status $status: $(cat chain.out)"
  grep -q '^run-chain: resuming from out/chain1.partial/checkpoint$' chain.out || fail "SIG$signal: not resumed"
  single 3
  same_as_single "SIG$signal"
done

# The program killed outright (as after a time limit's grace period): the run goes on from the
# last checkpoint it wrote on the way.
rm -rf out
status=$(chain KILL 3)
[ "$status" = 137 ] || fail "killed: status $status, not 137"
grep -q 'run-chain: stopped (status 137); run again to go on from out/chain1.partial/checkpoint' chain.out ||
  fail "killed: $(tail -1 chain.out)"
status=$(chain - 3)
[ "$status" = 0 ] || fail "killed, run again: status $status: $(cat chain.out)"
grep -q '^run-chain: resuming from out/chain1.partial/checkpoint$' chain.out || fail "killed: not resumed"
single 3
same_as_single killed

# Stopped with one seed, run again with another: the checkpoint is not that run's.
rm -rf out
status=$(chain TERM 3)
[ "$status" = 4 ] || fail "stop before a change of seed: status $status"
status=$(chain - 4)
[ "$status" = 0 ] || fail "other settings: status $status: $(cat chain.out)"
grep -q 'holds a run of other settings; starting afresh' chain.out || fail "other settings: not started afresh"
single 4
same_as_single "other settings"
echo ok
