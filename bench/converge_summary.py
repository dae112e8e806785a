#!/usr/bin/env python3
"""Summary of bench/converge: reads the runs' traces, times and diagnose
output in one folder, prints the figures and appends one line to the
results table (tab-separated, with a header when the file is new)."""

import argparse
import json
import math
import os
import re
import statistics
import sys
import time

# A non-migrant rate whose posterior mean is below this sits at the model's
# bound of 2/3: the sign of the modes in which chains get stuck.
AT_BOUND = 0.70

COLUMNS = [
    "date", "data", "label", "options", "runs", "cores", "machine_cores", "wall_s", "cpu_s",
    "run_wall_s_max", "samples_per_run", "max_rhat", "max_rhat_column", "min_ess_bulk",
    "min_ess_bulk_column", "min_ess_tail", "columns_flagged", "mean_logL", "sd_logL", "logL_range",
    "agree", "apart", "best_mean_logL", "deviance_best", "truth_inside", "truth_total",
    "truth_inside_offdiag", "truth_total_offdiag", "acceptance_m", "at_bound", "out",
]


def seconds(text):
    """bash `times` prints 1m2.345s."""
    m = re.fullmatch(r"(\d+)m([\d.]+)s", text)
    return int(m.group(1)) * 60 + float(m.group(2)) if m else float("nan")


def read_trace(path):
    """The logL column of a trace, and the populations whose non-migrant
    rate m[X][X] has a mean below AT_BOUND (near the model's bound 2/3)."""
    header, values, diagonal, sums = None, [], [], []
    with open(path) as f:
        for line in f:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if header is None:
                header = fields
                col = header.index("logL")
                for i, name in enumerate(header):
                    m = re.fullmatch(r"m\[(.*)\]\[(.*)\]", name)
                    if m and m.group(1) == m.group(2):
                        diagonal.append((i, m.group(1)))
                sums = [0.0] * len(diagonal)
                continue
            values.append(float(fields[col]))
            for k, (i, _) in enumerate(diagonal):
                sums[k] += float(fields[i])
    at_bound = [pop for (_, pop), total in zip(diagonal, sums) if values and total / len(values) < AT_BOUND]
    return values, at_bound


def number(x, digits=6):
    if x is None or (isinstance(x, float) and not math.isfinite(x)):
        return "NA"
    return f"{x:.{digits}g}"


def main():
    ap = argparse.ArgumentParser()
    for name in ("out", "data", "label", "truth", "results", "options"):
        ap.add_argument("--" + name, default="")
    ap.add_argument("--runs", type=int, required=True)
    ap.add_argument("--cores", type=int, required=True)
    ap.add_argument("--machine-cores", type=int, required=True)
    ap.add_argument("--start", type=float, required=True)
    ap.add_argument("--end", type=float, required=True)
    a = ap.parse_args()

    wall = a.end - a.start
    cpu, run_walls = 0.0, []
    means, sds, samples, bounds = [], [], [], []
    for k in range(1, a.runs + 1):
        with open(os.path.join(a.out, f"run{k}.time")) as f:
            status, t0, t1, user, system = f.read().split()
        run_walls.append(float(t1) - float(t0))
        cpu += seconds(user) + seconds(system)
        logl, at_bound = read_trace(os.path.join(a.out, f"run{k}.trace.log"))
        bounds.append(at_bound)
        samples.append(len(logl))
        means.append(statistics.fmean(logl) if logl else float("nan"))
        sds.append(statistics.stdev(logl) if len(logl) > 1 else float("nan"))

    diag = {}
    path = os.path.join(a.out, "diagnose.json")
    if os.path.exists(path):
        with open(path) as f:
            diag = json.load(f)
    params = diag.get("parameters", [])

    def extreme(key, pick):
        vals = [(p[key], p["parameter"]) for p in params if p.get(key) is not None]
        return pick(vals) if vals else (None, "")

    max_rhat, max_rhat_col = extreme("rhat", max)
    min_ess, min_ess_col = extreme("ess_bulk", min)
    min_tail, _ = extreme("ess_tail", min)
    flagged = sum(1 for p in params if p.get("flags"))
    apart = sum(1 for c in diag.get("chains", []) if c.get("apart"))
    spread = max(means) - min(means)
    agree = spread <= min(sds)
    best = max(means)
    acc_m = [c["acceptance"]["migration_rate"] for c in diag.get("chains", [])
             if c.get("acceptance") and c["acceptance"].get("migration_rate") is not None]

    inside = total = inside_off = total_off = None
    truth_lines = []
    if a.truth:
        with open(a.truth) as f:
            truth = json.load(f)
        pops, mat = truth["populations"], truth["migrationMatrix"]
        by_name = {p["parameter"]: p for p in params}
        inside = total = inside_off = total_off = 0
        for i, src in enumerate(pops):
            for j, dst in enumerate(pops):
                p = by_name.get(f"m[{src}][{dst}]")
                if p is None or p.get("q2.5") is None:
                    continue
                true = mat[i][j]
                ok = p["q2.5"] <= true <= p["q97.5"]
                total += 1
                inside += ok
                if i != j:
                    total_off += 1
                    inside_off += ok
                if not ok:
                    truth_lines.append(f"    m[{src}][{dst}]: true {true:g}, 95% interval "
                                       f"({p['q2.5']:.4g}, {p['q97.5']:.4g}), mean {p['mean']:.4g}")

    name = os.path.basename(a.data)
    print(f"\n{name}: {a.runs} runs, options: {a.options or '(defaults)'}")
    print(f"  wall time {wall:.1f} s with {a.cores} runs at a time on a machine of {a.machine_cores} cores; "
          f"CPU time {cpu:.1f} s ({cpu / wall:.2f} cores busy on average); longest run {max(run_walls):.1f} s")
    print(f"  samples per run: {', '.join(map(str, samples))}")
    print(f"  max split R-hat {number(max_rhat, 4)} ({max_rhat_col}); min bulk ESS {number(min_ess, 4)} "
          f"({min_ess_col}); min tail ESS {number(min_tail, 4)}; {flagged} of {len(params)} columns flagged")
    print(f"  mean logL (sd) per run, and the non-migrant rates with a mean below {AT_BOUND}:")
    seeds = [c.get("seed") for c in diag.get("chains", [])]
    for k, (m, s, b) in enumerate(zip(means, sds, bounds), 1):
        seed = f" (seed {seeds[k - 1]})" if len(seeds) == a.runs and seeds[k - 1] is not None else ""
        print(f"    run {k}{seed}: {m:.2f} ({s:.2f})   deviance {-2 * m:.1f}   {len(b)} at the bound"
              + (f": {' '.join(b)}" if b else ""))
    verdict = "agree" if agree else "DISAGREE"
    print(f"  runs {verdict}: mean logLs span {spread:.2f}, smallest sd {min(sds):.2f}; "
          f"diagnose marks {apart} of {a.runs} apart")
    print(f"  best mean logL {best:.2f} (run {means.index(best) + 1})")
    if acc_m:
        print(f"  migration-rate acceptance {min(acc_m):.1%} to {max(acc_m):.1%}")
    if total is not None:
        print(f"  true rates inside the pooled 95% intervals: {inside} of {total} "
              f"({inside_off} of {total_off} off the diagonal)")
        for line in truth_lines[:20]:
            print(line)
        if len(truth_lines) > 20:
            print(f"    ... and {len(truth_lines) - 20} more")

    row = {
        "date": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(a.end)), "data": name, "label": a.label,
        "options": a.options, "runs": a.runs, "cores": a.cores, "machine_cores": a.machine_cores,
        "wall_s": f"{wall:.1f}", "cpu_s": f"{cpu:.1f}", "run_wall_s_max": f"{max(run_walls):.1f}",
        "samples_per_run": ",".join(map(str, samples)), "max_rhat": number(max_rhat, 5),
        "max_rhat_column": max_rhat_col, "min_ess_bulk": number(min_ess, 5), "min_ess_bulk_column": min_ess_col,
        "min_ess_tail": number(min_tail, 5), "columns_flagged": flagged,
        "mean_logL": ",".join(f"{m:.2f}" for m in means), "sd_logL": ",".join(f"{s:.2f}" for s in sds),
        "logL_range": f"{spread:.2f}", "agree": "yes" if agree else "no", "apart": apart,
        "best_mean_logL": f"{best:.2f}", "deviance_best": f"{-2 * best:.1f}",
        "truth_inside": "" if inside is None else inside, "truth_total": "" if total is None else total,
        "truth_inside_offdiag": "" if inside_off is None else inside_off,
        "truth_total_offdiag": "" if total_off is None else total_off,
        "acceptance_m": ",".join(f"{x:.3f}" for x in acc_m),
        "at_bound": ",".join(str(len(b)) for b in bounds), "out": a.out,
    }
    new = not os.path.exists(a.results) or os.path.getsize(a.results) == 0
    if not new:
        with open(a.results) as f:
            if f.readline().rstrip("\n").split("\t") != COLUMNS:
                print(f"converge: {a.results} has other columns; give another --results", file=sys.stderr)
                return 1
    with open(a.results, "a") as f:
        if new:
            f.write("\t".join(COLUMNS) + "\n")
        f.write("\t".join(str(row[c]).replace("\t", " ") for c in COLUMNS) + "\n")
    print(f"  appended to {a.results}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
