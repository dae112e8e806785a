#!/usr/bin/env bash
# The workflow's configuration as a careless or hostile user writes it: every value of the wrong
# type is refused before any command runs (a text where a number goes would otherwise reach a
# shell), and a results folder with blanks reaches the commands and the Slurm profile's sbatch
# command (run here against a stand-in sbatch) quoted. Skipped when snakemake is not installed.
#
#   config_test.sh MIGRASTAT_CLI SOURCE_DIR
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

write_config() { # RESULTS SETTING_LINE...
  local results=$1
  shift
  {
    printf 'results: "%s"\nprogram: %s\ndatasets:\n  a:\n    path: %s\n' "$results" "$cli" \
      "$src/examples/three-populations.txt"
    for line in "$@"; do printf '    %s\n' "$line"; done
  } > "$tmp/config.yaml"
}
workflow() { snakemake --snakefile "$src/workflow/Snakefile" --directory "$tmp" \
  --configfile "$tmp/config.yaml" "$@"; }

# A setting and the start of its refusal.
refused=(
  'burn_in_fraction: "0; touch X #"|burn_in_fraction must be a number'
  'burn_in_fraction: 1|burn_in_fraction must be at least 0 and below 1'
  'iterations: 2.5|iterations must be a whole number'
  'iterations: "1000; touch X"|iterations must be a whole number'
  'chains: three|chains must be a whole number'
  'chains: 0|chains must be at least 1'
  'delta_p: .nan|delta_p must be a number'
  'delta_m: "0.1 --output X"|delta_m must be a number'
  'format: fstat|format must be one of auto, native, genepop, structure, genalex, vcf'
  'read_options: [--one-row]|read_options must be a text on one line'
  'runtime: "60; touch X"|runtime must be a whole number'
  'seed: true|seed must be a whole number'
)
for entry in "${refused[@]}"; do
  setting=${entry%%|*}
  message=${entry#*|}
  write_config results "$setting"
  if workflow --dry-run --quiet > "$tmp/out" 2>&1; then fail "accepted: $setting"; fi
  grep -F "workflow configuration: data set 'a': $message" "$tmp/out" > /dev/null ||
    fail "$setting: $(cat "$tmp/out")"
done
write_config results "checkpoint_every: x"
sed -i 's/^datasets:/checkpoint_every: "300; touch X"\ndatasets:/' "$tmp/config.yaml"
if workflow --dry-run --quiet > "$tmp/out" 2>&1; then fail "accepted: checkpoint_every"; fi
grep -F "workflow configuration: settings: checkpoint_every must be a whole number" "$tmp/out" > /dev/null ||
  fail "checkpoint_every: $(cat "$tmp/out")"
[ ! -e "$tmp/X" ] || fail "a configuration value ran as a command"

# Valid values of every type, and a results folder with blanks: each path is one argument.
write_config "my results" "burn_in_fraction: 0.1" 'iterations: "2000"' "burn_in: 500" "chains: 1" \
  "delta_p: 0.2"
workflow --dry-run --printshellcmds > "$tmp/out" 2>&1 || fail "valid configuration refused: $(cat "$tmp/out")"
grep -F -- "--burn-in-fraction 0.1 --tsv 'my results/a/diagnose.tsv'" "$tmp/out" > /dev/null ||
  fail "diagnose command: $(cat "$tmp/out")"
grep -F -- "--report 'my results/a/chain1.report.txt'" "$tmp/out" > /dev/null || fail "run command: $(cat "$tmp/out")"

# The Slurm profile's submission, to an sbatch that keeps its arguments one a line and refuses.
mkdir "$tmp/bin"
cat > "$tmp/bin/sbatch" <<'EOF'
#!/usr/bin/env bash
printf '%s\n' "$@" > "$SBATCH_ARGUMENTS"
exit 1
EOF
chmod +x "$tmp/bin/sbatch"
SBATCH_ARGUMENTS=$tmp/sbatch.args PATH="$tmp/bin:$PATH" workflow --profile "$src/workflow/profiles/slurm" \
  --jobs 1 --restart-times 0 > "$tmp/out" 2>&1 || true
[ -s "$tmp/sbatch.args" ] || fail "sbatch was not called: $(cat "$tmp/out")"
grep -Fx -- "--output=my results/slurm/run_chain-%j.out" "$tmp/sbatch.args" > /dev/null ||
  fail "sbatch arguments: $(cat "$tmp/sbatch.args")"
if [ ! -d "$tmp/my results/slurm" ] || [ -e "$tmp/my" ] || [ -e "$tmp/results" ]; then
  fail "the log folder was not made as one path: $(ls "$tmp")"
fi
echo "ok"
