#!/usr/bin/env bash
# Writes run-1.log ... run-4.log, the traces of four short chains of the
# bundled example as run --chains writes them, and run.expected.tsv, the
# summary R's posterior package gives for them.
#   tests/diagnose/vectors/make-run-vectors.sh [path/to/migrastat-cli]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
cli=${1:-$root/build/bin/migrastat-cli}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/three-populations.txt" "$work/example.txt"
(cd "$work" && "$cli" run example.txt --seed 10 --iterations 20000 --burn-in 10000 \
  --sampling-frequency 100 --output run.txt --chains 4 --threads 4 >/dev/null)
for k in 1 2 3 4; do cp "$work/run.seed$((9 + k)).trace.log" "$here/run-$k.log"; done
cd "$here" && Rscript expected-from-traces.R run 4
