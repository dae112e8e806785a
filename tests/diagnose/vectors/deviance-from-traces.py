#!/usr/bin/env python3
"""Writes NAME.deviance.tsv: per trace NAME-1.log ... NAME-K.log in this folder,
the deviance D = -2 x mean of the logL column, the sd of -2 logL (n - 1) and
its 2.5% and 97.5% quantiles (linear interpolation between order statistics,
R's type 7), computed exactly in rational arithmetic from the decimal texts
of the trace and rounded once.
    python3 deviance-from-traces.py NAME K"""
import sys
from fractions import Fraction
from math import isqrt


def column(path, name):
    values, header = [], None
    with open(path) as f:
        for line in f:
            if line.startswith("#"):
                continue
            cells = line.rstrip("\n").split("\t")
            if header is None:
                header = cells
                continue
            values.append(Fraction(cells[header.index(name)]))
    return values


def quantile(sorted_values, p):
    h = (len(sorted_values) - 1) * p
    lo = int(h)
    hi = min(lo + 1, len(sorted_values) - 1)
    return sorted_values[lo] + (h - lo) * (sorted_values[hi] - sorted_values[lo])


def sqrt_to_double(x):
    # The square root of a non-negative rational, correct to far beyond a double.
    scale = 10 ** 60
    return isqrt(int(x * scale * scale)) / scale


def main():
    name, chains = sys.argv[1], int(sys.argv[2])
    out = ["trace\tD\tsd\tq2.5\tq97.5"]
    for k in range(1, chains + 1):
        d = [-2 * x for x in column(f"{name}-{k}.log", "logL")]
        n = len(d)
        mean = sum(d) / n
        var = sum((x - mean) ** 2 for x in d) / (n - 1) if n > 1 else Fraction(0)
        s = sorted(d)
        out.append("\t".join([f"{name}-{k}.log", repr(float(mean)), repr(sqrt_to_double(var)),
                              repr(float(quantile(s, Fraction(1, 40)))), repr(float(quantile(s, Fraction(39, 40))))]))
    with open(f"{name}.deviance.tsv", "w") as f:
        f.write("\n".join(out) + "\n")


main()
