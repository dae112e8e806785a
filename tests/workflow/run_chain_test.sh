#!/usr/bin/env bash
# workflow/scripts/run-chain, the workflow's step for one chain.
#
#   run_chain_test.sh MIGRASTAT_CLI SOURCE_DIR plain|stops
#
# plain: the report and trace appear only when the run completes, and are those of the single
# run; a second run of the same chain waits for the first; a failed run leaves nothing behind.
# stops: a chain stopped by a signal (sent to the script, as a cluster sends it at a time limit) leaves its checkpoint
# and exits with status 4 without a report, and one killed outright keeps the last checkpoint
# written on the way; run again, either goes on from there to the report and trace of the run
# without a stop; a checkpoint of other settings is dropped instead of resumed.
set -euo pipefail
cli=$(realpath "$1")
src=$(realpath "$2")
mode=$3
run_chain=$src/workflow/scripts/run-chain
data=$src/examples/three-populations.txt

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$tmp"
# Each wait below is for an event (a line, a file, a pending signal), never for a time that a slow
# machine might outlast; the timeouts only keep a broken run from hanging the test.
iterations=4000000
[ "$mode" = plain ] && iterations=300000
settings=(--iterations "$iterations" --burn-in 50000 --sampling-frequency 20000)

# wait_for SECONDS COMMAND...: polls COMMAND until it succeeds; fails the test at the timeout.
wait_for() {
  local timeout=$1
  shift
  for _ in $(seq 1 $((timeout * 20))); do "$@" && return 0; sleep 0.05; done
  fail "timed out waiting for: $*"
}
running() { grep '^Program is running' chain.out > /dev/null 2>&1; }
waiting() { grep '^run-chain: waiting for the previous run of this chain to stop$' second.out > /dev/null 2>&1; }
# term_pending PID: SIGTERM is waiting for the stopped process PID, or PID has ended (something
# else continued it, as a SIGCONT to its process group does, and it went on to stop by itself:
# then the checks after the wait judge how it stopped, and the wait must not outlast it).
term_pending() {
  local masks
  [ -e "/proc/$1" ] || return 0
  masks=$(awk '/^(SigPnd|ShdPnd):/ { print $2 }' "/proc/$1/status" 2> /dev/null) || return 1
  for mask in $masks; do (((16#$mask >> 14) & 1)) && return 0; done
  return 1
}

# chain SIGNAL|KILL|- SEED: runs the chain and prints its status. SIGNAL goes to the script once the
# chain iterates, while the program is paused: the script passes SIGTERM on to the program, which
# then goes on and stops at once, however fast the machine. KILL kills the program itself once it
# has written a checkpoint on the way (paused first, so that it cannot complete meanwhile).
chain() {
  local signal=$1 seed=$2 status=0 program
  # Gone before the chain starts, so that the wait below never reads the previous chain's output
  # (the redirection below happens in the background, after this shell has gone on).
  rm -f chain.out
  "$run_chain" --program "$cli" --work out/chain1.partial --report out/chain1.report.txt \
    --trace out/chain1.trace.log --checkpoint-every 0.2 -- "$data" --seed "$seed" "${settings[@]}" \
    > chain.out 2>&1 &
  local pid=$!
  if [ "$signal" != - ]; then
    wait_for 600 running
    program=$(pgrep -P "$pid" -x migrastat-cli) || fail "no program under run-chain"
    if [ "$signal" = KILL ]; then
      wait_for 600 test -f out/chain1.partial/checkpoint
      kill -STOP "$program"
      kill -KILL "$program"
    else
      kill -STOP "$program"
      kill -s "$signal" "$pid"
      wait_for 600 term_pending "$program"
      kill -CONT "$program"
    fi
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
  # The first program is paused until the second run has said that it waits, so that the first
  # cannot complete before the second starts, however fast the machine.
  "$run_chain" --program "$cli" --work out/chain1.partial --report out/chain1.report.txt \
    --trace out/chain1.trace.log -- "$data" --seed 3 "${settings[@]}" > chain.out 2>&1 &
  first=$!
  wait_for 600 running
  program=$(pgrep -P "$first" -x migrastat-cli) || fail "no program under run-chain"
  kill -STOP "$program"
  [ ! -e out/chain1.report.txt ] || fail "a report before the run completed"
  "$run_chain" --program "$cli" --work out/chain1.partial --report out/chain1.report.txt \
    --trace out/chain1.trace.log -- "$data" --seed 3 "${settings[@]}" > second.out 2>&1 &
  second=$!
  wait_for 600 waiting
  kill -CONT "$program"
  status=0
  wait "$first" || status=$?
  [ "$status" = 0 ] || fail "first run: status $status: $(cat chain.out)"
  status=0
  wait "$second" || status=$?
  [ "$status" = 0 ] || fail "second run: status $status: $(cat second.out)"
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
  if [ -e out/chain1.report.txt ] || [ -e out/chain1.trace.log ]; then fail "SIG$signal: a report before the end"; fi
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
