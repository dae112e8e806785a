#!/usr/bin/env bash
# The workflow run locally by Snakemake on two data sets of three short chains each: every chain's
# report and trace are those of the single run with the seed the configuration gives it, the
# summary covers both data sets, a rerun after a change recomputes only what it touches, and a
# configuration in which two chains would share a seed is refused.
#
#   local_workflow_test.sh MIGRASTAT_CLI SOURCE_DIR
set -euo pipefail
cli=$(realpath "$1")
src=$(realpath "$2")
if ! command -v snakemake > /dev/null; then
  echo "snakemake is not installed (Debian: snakemake); skipping"
  exit 77
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The second data set: two populations, simulated, as a STRUCTURE file with one row per
# individual and missing alleles written 0, which its reader needs options to read.
"$cli" simulate --populations 2 --individuals 30 --loci 6 --alleles 6 --migration 0.05 \
  --missing 0.02 --seed 4 --output "$tmp/two.txt" > /dev/null
awk '
  /^%/ || NF == 0 { next }
  !($1 in seen) { seen[$1] = 1; order[++n] = $1; if (!($2 in id)) id[$2] = ++pops; pop[$1] = id[$2] }
  !($3 in known) { known[$3] = 1; loci[++nloci] = $3 }
  { alleles[$1, $3] = $4 " " $5 }
  END {
    for (i = 1; i <= n; i++) {
      line = order[i] " " pop[order[i]]
      for (l = 1; l <= nloci; l++) line = line " " alleles[order[i], loci[l]]
      print line
    }
  }' "$tmp/two.txt" > "$tmp/two.str"

write_config() { # ITERATIONS_OF_THE_SECOND_DATA_SET [FIRST_SEED_OF_THE_SECOND]
  cat > "$tmp/config.yaml" <<EOF
results: results
program: $cli
base_seed: 5
checkpoint_every: 300
defaults:
  chains: 3
  iterations: 20000
  burn_in: 5000
  sampling_frequency: 100
datasets:
  example:
    path: $src/examples/three-populations.txt
  two:
    path: $tmp/two.str
    format: structure
    read_options: --one-row --missing 0
    iterations: $1
    delta_m: 0.2
${2:+    seed: $2}
EOF
}
workflow() { snakemake --snakefile "$src/workflow/Snakefile" --directory "$tmp" \
  --configfile "$tmp/config.yaml" "$@"; }

write_config 15000
start=$(date +%s%N)
workflow --cores 2 --quiet > "$tmp/snakemake.out" 2>&1 || { cat "$tmp/snakemake.out"; fail "workflow failed"; }
echo "workflow on 2 cores: $((($(date +%s%N) - start) / 1000000)) ms"

results=$tmp/results
for f in summary.tsv summary.txt example/diagnose.txt example/diagnose.tsv example/diagnose.json \
  two/diagnose.txt; do
  [ -s "$results/$f" ] || fail "missing $f"
done
[ ! -e "$results/example/chain1.partial" ] || fail "a completed chain left its working folder"

# Seeds: base_seed + 1000 * position + chain - 1.
check_chain() { # DATASET CHAIN SEED GENOTYPE_FILE OPTIONS...
  local name=$1 chain=$2 seed=$3 data=$4
  shift 4
  (cd "$tmp" && "$cli" run "$data" --seed "$seed" "$@" --output single.txt --trace single.log > /dev/null)
  cmp "$tmp/single.txt" "$results/$name/chain$chain.report.txt" ||
    fail "$name chain $chain: report differs from the single run with seed $seed"
  cmp <(grep -v '^#' "$tmp/single.log") <(grep -v '^#' "$results/$name/chain$chain.trace.log") ||
    fail "$name chain $chain: trace differs from the single run with seed $seed"
}
for chain in 1 2 3; do
  check_chain example $chain $((4 + chain)) "$src/examples/three-populations.txt" \
    --iterations 20000 --burn-in 5000 --sampling-frequency 100
  check_chain two $chain $((1004 + chain)) "$tmp/two.str" --format structure --one-row --missing 0 \
    --iterations 15000 --burn-in 5000 --sampling-frequency 100 --delta-m 0.2
done

# The table: a header, then every trace column of each data set (15 for three populations, 9 for
# two), with its numbers as diagnose wrote them.
[ "$(head -1 "$results/summary.tsv")" = "$(printf 'dataset\tparameter\tmean\tsd\tq2.5\tq97.5\trhat\tess_bulk\tess_tail\tchains\tsamples_per_chain\tflags')" ] ||
  fail "summary.tsv header: $(head -1 "$results/summary.tsv")"
[ "$(grep -c $'^example\t' "$results/summary.tsv")" = 15 ] || fail "summary.tsv: example lines"
[ "$(grep -c $'^two\t' "$results/summary.tsv")" = 9 ] || fail "summary.tsv: two lines"
cmp <(grep $'^two\t' "$results/summary.tsv" | cut -f2-9) <(tail -n +2 "$results/two/diagnose.tsv") ||
  fail "summary.tsv numbers differ from diagnose.tsv"
grep -q $'^example\tm\\[Pop1\\]\\[Pop2\\]\t.*\t3\t149\t' "$results/summary.tsv" || fail "summary.tsv: chains, samples"
grep -q '^example: 3 chains (seeds 5, 6, 7), 149 samples each$' "$results/summary.txt" || fail "summary.txt: example"
grep -q '^two: 3 chains (seeds 1005, 1006, 1007), 99 samples each$' "$results/summary.txt" || fail "summary.txt: two"
grep -q '^  from Pop1 ' "$results/summary.txt" || fail "summary.txt: migration rates"
grep -q '^  from 2 ' "$results/summary.txt" || fail "summary.txt: migration rates of the STRUCTURE data set"

# Nothing to do when nothing changed; a changed setting of one data set reruns its chains, its
# diagnose and the summary only.
jobs_of() { workflow --dry-run --quiet 2>&1 | awk -v rule="$1" '$1 == rule { print $2 }'; }
[ -z "$(jobs_of run_chain)" ] || fail "a rerun without a change would run chains again"
write_config 16000
[ "$(jobs_of run_chain)" = 3 ] && [ "$(jobs_of diagnose)" = 1 ] && [ "$(jobs_of summary)" = 1 ] ||
  fail "a change of one data set's iterations: $(workflow --dry-run --quiet 2>&1)"

# The second data set starting at seed 7 would share it with the third chain of the first.
write_config 15000 7
if workflow --dry-run --quiet > "$tmp/refused.out" 2>&1; then fail "shared seed accepted"; fi
grep -q "seed 7 would be used by both 'example' and 'two'" "$tmp/refused.out" ||
  fail "shared seed: $(cat "$tmp/refused.out")"
echo "ok"
