#!/usr/bin/env python3
"""Draws one data set from the prior of the model the program fits, and
writes it as a genotype file with a truth file beside it (the keys of the
truth files of `migrastat-cli simulate`, so bench/converge reads either).

    bench/prior_draw.py --seed N --output FILE [--populations 3]
        [--individuals 20] [--loci 6] [--alleles 6]

`simulate` draws from a chosen matrix and from frequencies spread around
common ancestral ones (--fst); this draws every parameter from the prior
under which the chain samples (the corrected moves):

- migration: for every receiving population j, the non-migrant rate m[j][j]
  is uniform on [2/3, 1] and the other rates of the column are
  (1 - m[j][j]) times a flat Dirichlet;
- allele frequencies and inbreeding, for every population: flat on the set
  of (frequencies, F) the moves allow, that is, frequencies flat on the
  simplex at every locus and F uniform on [g, 1), where g = q / (q - 1) <= 0
  and q is the population's smallest frequency over all its loci (F may be
  negative: an excess of heterozygotes). The frequencies are drawn by
  rejection, weighted by the length 1 - g of F's range;
- ancestry of an individual sampled in j: a non-migrant with probability
  1 - 3 (sum of the rates into j), a migrant from i with probability
  m[i][j], a migrant's offspring with probability 2 m[i][j];
- genotypes: non-migrants and migrants from their source population with its
  F (homozygote a a with probability p_a^2 (1 - F) + F p_a, heterozygote a b
  with 2 p_a p_b (1 - F)); a migrant's offspring one allele from the source
  and one from the sampling population.

One approximation: an allele that no individual carries is absent from the
file, so the run sees fewer alleles at that locus than were drawn from.
"""

import argparse
import json
import random
import sys


def dirichlet(rng, k):
    g = [rng.gammavariate(1.0, 1.0) for _ in range(k)]
    s = sum(g)
    return [x / s for x in g]


def categorical(rng, weights):
    u = rng.random() * sum(weights)
    for i, w in enumerate(weights):
        u -= w
        if u < 0:
            return i
    return len(weights) - 1


def draw(seed, n_pops, n_ind, n_loci, n_alleles):
    rng = random.Random(seed)
    P, L, K = n_pops, n_loci, n_alleles
    m = [[0.0] * P for _ in range(P)]
    for j in range(P):
        d = rng.uniform(2.0 / 3.0, 1.0)
        others = dirichlet(rng, P - 1) if P > 1 else []
        k = 0
        for i in range(P):
            if i == j:
                m[i][j] = d
            else:
                m[i][j] = (1 - d) * others[k]
                k += 1

    freqs, F = [], []
    # 1 - g = 1 / (1 - q) is largest at q = 1/K, the most the smallest of K
    # frequencies can be.
    top = 1.0 / (1.0 - 1.0 / K) if K > 1 else 1.0
    for _ in range(P):
        while True:
            p = [dirichlet(rng, K) for _ in range(L)]
            q = min(min(x) for x in p)
            if q >= 1:
                g = 0.0
                break
            weight = 1.0 / (1.0 - q)
            if rng.random() * top < weight:
                g = q / (q - 1.0)
                break
        freqs.append(p)
        F.append(rng.uniform(g, 1.0))

    def own(p, f):
        # Genotype probabilities over ordered pairs: a homozygote a a takes
        # p_a^2 (1 - F) + F p_a, each order of a heterozygote p_a p_b (1 - F).
        w, pairs = [], []
        for a in range(K):
            for b in range(K):
                pairs.append((a, b))
                w.append(p[a] * p[a] * (1 - f) + f * p[a] if a == b else p[a] * p[b] * (1 - f))
        return pairs[categorical(rng, w)]

    individuals = []
    for j in range(P):
        classes, weights = [(j, 0)], [1 - 3 * sum(m[i][j] for i in range(P) if i != j)]
        for i in range(P):
            if i != j:
                classes += [(i, 1), (i, 2)]
                weights += [m[i][j], 2 * m[i][j]]
        for n in range(1, n_ind + 1):
            M, t = classes[categorical(rng, weights)]
            genotype = []
            for locus in range(L):
                if t == 2:
                    a = categorical(rng, freqs[M][locus])
                    b = categorical(rng, freqs[j][locus])
                    genotype.append((a, b) if rng.random() < 0.5 else (b, a))
                else:
                    genotype.append(own(freqs[M][locus], F[M]))
            individuals.append({"label": f"Pop{j + 1}_{n:03d}", "sampledPop": j, "sourcePop": M,
                                "migrantTime": t, "genotype": genotype})
    return m, freqs, F, individuals


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--seed", type=int, required=True)
    ap.add_argument("--output", required=True)
    ap.add_argument("--populations", type=int, default=3)
    ap.add_argument("--individuals", type=int, default=20, help="per population")
    ap.add_argument("--loci", type=int, default=6)
    ap.add_argument("--alleles", type=int, default=6, help="per locus")
    a = ap.parse_args()
    m, freqs, F, individuals = draw(a.seed, a.populations, a.individuals, a.loci, a.alleles)
    pops = [f"Pop{j + 1}" for j in range(a.populations)]
    loci = [f"Loc{l + 1}" for l in range(a.loci)]
    label = [str(100 + 2 * x) for x in range(a.alleles)]
    truth_path = a.output.rsplit(".", 1)[0] + ".truth.json"
    with open(a.output, "w") as f:
        f.write(f"% Drawn from the model's prior by bench/prior_draw.py --seed {a.seed} --populations "
                f"{a.populations} --individuals {a.individuals} --loci {a.loci} --alleles {a.alleles}\n")
        f.write("% individual population locus allele1 allele2\n")
        for ind in individuals:
            for l, (x, y) in enumerate(ind["genotype"]):
                f.write(f"{ind['label']} {pops[ind['sampledPop']]} {loci[l]} {label[x]} {label[y]}\n")
    truth = {
        "genotypeFile": a.output, "seed": a.seed, "drawnFrom": "prior",
        "populations": pops, "individualsPerPopulation": [a.individuals] * a.populations, "loci": loci,
        "allelesPerLocus": [a.alleles] * a.loci, "inbreeding": F,
        "migrationMatrixLayout": "row = source population, column = receiving population",
        "migrationMatrix": m, "alleleLabels": [label] * a.loci, "frequencies": freqs,
        "individuals": [{"label": i["label"], "sampledPop": pops[i["sampledPop"]],
                         "sourcePop": pops[i["sourcePop"]], "migrantTime": i["migrantTime"]}
                        for i in individuals],
    }
    with open(truth_path, "w") as f:
        json.dump(truth, f, indent=1)
        f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
