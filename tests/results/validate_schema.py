#!/usr/bin/env python3
"""The results files of real runs validate against schema/results.schema.json,
and documents that break it in ways a reader would trip over do not.

usage: validate_schema.py MIGRASTAT_CLI SOURCE_DIR
"""
import copy
import json
import os
import subprocess
import sys
import tempfile

import jsonschema

cli, source = sys.argv[1], sys.argv[2]
schema = json.load(open(os.path.join(source, "schema", "results.schema.json")))
validator_class = jsonschema.validators.validator_for(schema)
validator_class.check_schema(schema)
validator = validator_class(schema)

data = os.path.join(source, "tests", "end_to_end")
runs = {
    "five populations": ["reference/five-pops.txt", "--seed", "3", "--iterations", "2000", "--burn-in", "500",
                         "--sampling-frequency", "20"],
    "missing data, first-published moves": ["reference/three-pops-missing.txt", "--iterations", "2000",
                                            "--burn-in", "400", "--sampling-frequency", "10",
                                            "--uncorrected-moves"],
    "heated chains": ["reference/five-pops.txt", "--seed", "3", "--iterations", "2000", "--burn-in", "500",
                      "--sampling-frequency", "20", "--heated", "3", "--swap-interval", "10"],
    "tuned in the burn-in": ["reference/three-pops-missing.txt", "--iterations", "3000", "--burn-in", "2000",
                             "--sampling-frequency", "10", "--tune"],
    "heated and tuned": ["reference/three-pops-missing.txt", "--iterations", "2500", "--burn-in", "2000",
                         "--sampling-frequency", "10", "--heated", "3", "--tune"],
    "joint moves": ["reference/three-pops-missing.txt", "--iterations", "2500", "--burn-in", "500",
                    "--sampling-frequency", "10", "--joint-every", "5"],
    "redraw moves": ["reference/three-pops-missing.txt", "--iterations", "2500", "--burn-in", "500",
                     "--sampling-frequency", "10", "--redraw-every", "5"],
    "no sample": ["cases/tiny-two.txt", "--iterations", "100", "--burn-in", "99", "--sampling-frequency", "10"],
    "no iteration": ["cases/tiny-two.txt", "--iterations", "0"],
}

passed = failed = 0


def check(name, ok, detail=""):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        print(f"FAIL {name} {detail}")


documents = {}
with tempfile.TemporaryDirectory() as tmp:
    for name, (genotypes, *options) in runs.items():
        out = os.path.join(tmp, "results.json")
        done = subprocess.run([cli, "run", os.path.join(data, genotypes), "--output", os.path.join(tmp, "report"),
                               "--results", out, *options], capture_output=True, text=True)
        check(f"{name}: run", done.returncode == 0, done.stderr)
        if done.returncode != 0:
            continue
        doc = json.load(open(out))
        documents[name] = doc
        errors = sorted(validator.iter_errors(doc), key=str)
        check(f"{name}: valid", not errors, "; ".join(e.message for e in errors[:3]))

    # The pooled results of several chains, with their seeds and verdict.
    done = subprocess.run([cli, "run", os.path.join(data, "reference/five-pops.txt"), "--output",
                           os.path.join(tmp, "chains.txt"), "--chains", "2", "--quiet", "--iterations", "2000",
                           "--burn-in", "500", "--sampling-frequency", "5"], capture_output=True, text=True)
    check("pooled chains: run", done.returncode == 0, done.stderr)
    if done.returncode == 0:
        pooled = json.load(open(os.path.join(tmp, "chains.pooled.json")))
        errors = sorted(validator.iter_errors(pooled), key=str)
        check("pooled chains: valid", not errors, "; ".join(e.message for e in errors[:3]))
        check("pooled chains: seeds", pooled["pooled"]["seeds"] == [10, 11], str(pooled.get("pooled")))
        # 299 samples a chain, each under the 2000 a run keeps: all of both chains.
        check("pooled chains: stored samples of both", pooled["samples"] == {"tallied": 598, "stored": 598},
              str(pooled["samples"]))

doc = documents.get("five populations")
check("a document to break", doc is not None)


def broken(name, change):
    d = copy.deepcopy(doc)
    change(d)
    check(f"refuses {name}", not validator.is_valid(d))


if doc is not None:
    broken("a missing migration matrix", lambda d: d.pop("migration"))
    broken("rows named 'into'", lambda d: d["migration"].update(rows="into"))
    broken("a rate above 1", lambda d: d["migration"]["mean"][0].__setitem__(1, 1.5))
    broken("a negative sd", lambda d: d["inbreeding"][0].update(sd=-0.1))
    broken("a time class 3", lambda d: d["individuals"][0]["assignment"].update(time=3))
    broken("four time classes", lambda d: d["individuals"][0]["counts"][0].append(0))
    broken("an unknown field", lambda d: d.update(extra=1))
    broken("switches of eleven characters", lambda d: d["settings"].update(switches="11111001100"))
    broken("another format version", lambda d: d.update(formatVersion=2))

print(f"{passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
