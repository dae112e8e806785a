#!/usr/bin/env python3
"""Prints the lines of bench/converge's results table (bench/out/converge.tsv
unless a file is given) as a Markdown table, to compare settings, for
instance runs with each mechanism left out:

    bench/converge_table.py [RESULTS.tsv] [--data microbov.txt]
"""

import argparse
import csv
import os

HERE = os.path.dirname(os.path.abspath(__file__))
SHOWN = [("data", "data"), ("label", "settings"), ("runs", "runs"), ("cores", "at once"),
         ("wall_s", "wall s"), ("cpu_s", "CPU s"), ("max_rhat", "max R-hat"), ("min_ess_bulk", "min bulk ESS"),
         ("agree", "agree"), ("logL_range", "logL span"), ("best_mean_logL", "best mean logL"),
         ("truth_inside_offdiag", "true rates in 95%"), ("truth_total_offdiag", "of"), ("at_bound", "at bound")]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("results", nargs="?", default=os.path.join(HERE, "out", "converge.tsv"))
    ap.add_argument("--data", default="")
    a = ap.parse_args()
    with open(a.results) as f:
        rows = [r for r in csv.DictReader(f, delimiter="\t") if not a.data or r["data"] == a.data]
    print("| " + " | ".join(title for _, title in SHOWN) + " |")
    print("|" + "---|" * len(SHOWN))
    for r in rows:
        print("| " + " | ".join(r.get(key, "") or "" for key, _ in SHOWN) + " |")


if __name__ == "__main__":
    main()
