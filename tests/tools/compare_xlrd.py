#!/usr/bin/python3
"""Compares, file by file, the cells xls-dump reads with those xlrd reads.

    compare_xlrd.py --xls-dump PATH --corpus DIR [--expected LIST] [--report]

(compare_openpyxl.py runs the same comparison over .xlsx files with openpyxl.)

Every non-empty xlrd cell (and every non-empty xls-dump cell xlrd lacks) is compared by kind
family and value. A disagreement is one line "FILE | SHEET | CELL | WHAT"; LIST (the committed
list of known disagreements, "FILE | SHEET | CELL | WHAT | WHY" per line, where FILE, SHEET and
CELL may be "*" for a rule that holds everywhere) must account for every disagreement found, and
every line of it must still be met. Exit status 0 when it does (the agreement figure is printed),
1 when it does not (the unexplained and the stale lines are printed), 77 when xlrd or the corpus
is missing.
"""
import argparse
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)


def col_name(c):
    s = ""
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s


def cell_ref(row, col):
    return "%s%d" % (col_name(col), row + 1)


def run_ours(xls_dump, path):
    try:
        p = subprocess.run([xls_dump, path], capture_output=True, timeout=120)
    except subprocess.TimeoutExpired:
        return None, "timeout"
    if p.returncode != 0:
        return None, p.stderr.decode("utf-8", "replace").strip() or ("exit %d" % p.returncode)
    return json.loads(p.stdout.decode("utf-8")), None


def run_theirs(path):
    import xlrd_dump
    try:
        return xlrd_dump.dump(path), None
    except Exception as e:  # noqa: BLE001 - xlrd fails in many ways on damaged files
        return None, "%s: %s" % (type(e).__name__, e)


def same_value(kind, a, b):
    if kind in ("number", "date"):
        # xls-dump writes NaN (which JSON cannot hold) as null.
        if isinstance(a, float) and math.isnan(a):
            return b is None
        if a is None or b is None:
            return a is None and b is None
        return a == b or abs(a - b) <= 1e-9 * max(1.0, abs(a), abs(b))
    return a == b


def short(v):
    s = json.dumps(v, ensure_ascii=False)
    return s if len(s) <= 40 else s[:37] + "..."


def compare_file(name, ours, theirs, oracle="xlrd"):
    """Yields (sheet, cell, what) per disagreement, and counts agreeing oracle cells."""
    out = []
    agree = 0
    total = 0
    # Oracle cells the model cannot hold: beyond its 65,536 rows and 256 columns, or error
    # values, for which it has no kind.
    unheld = 0
    our_sheets = {s["name"]: s for s in ours["sheets"]}
    for ts in theirs["sheets"]:
        os_ = our_sheets.get(ts["name"])
        total += len(ts["cells"])
        if os_ is None:
            out.append((ts["name"], "*", "sheet missing in xls-dump"))
            continue
        if os_["visible"] != ts["visible"]:
            out.append((ts["name"], "*", "visible %s %s, xls-dump %s" % (oracle, ts["visible"], os_["visible"])))
        mine = {(c["row"], c["col"]): c for c in os_["cells"]}
        seen = set()
        for c in ts["cells"]:
            key = (c["row"], c["col"])
            seen.add(key)
            if key[0] > 65535 or key[1] > 255 or c["kind"] == "error":
                unheld += 1
            m = mine.get(key)
            mk = m["kind"] if m else "absent"
            if mk == c["kind"] and same_value(mk, c["value"], m["value"]):
                agree += 1
                continue
            ref = cell_ref(*key)
            if mk != c["kind"]:
                out.append((ts["name"], ref, "kind %s %s, xls-dump %s" % (oracle, c["kind"], mk)))
            else:
                out.append((ts["name"], ref, "value %s %s, xls-dump %s" % (oracle, short(c["value"]), short(m["value"]))))
        for key, m in mine.items():
            if key in seen or m["kind"] == "empty":
                continue
            out.append((ts["name"], cell_ref(*key), "kind %s absent, xls-dump %s" % (oracle, m["kind"])))
    return out, agree, total, unheld


def load_expected(path):
    rules = []
    if not path:
        return rules
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            parts = [p.strip() for p in line.split("|")]
            if len(parts) != 5 or not parts[4]:
                raise SystemExit("%s:%d: expected FILE | SHEET | CELL | WHAT | WHY" % (path, n))
            rules.append({"key": tuple(parts[:4]), "why": parts[4], "line": n, "used": 0})
    return rules


def matches(rule, item):
    for r, v in zip(rule["key"], item):
        if r != "*" and r != v:
            return False
    return True


def main(oracle="xlrd", extensions=(".xls",), dump=run_theirs):
    """The comparison over the corpus with the oracle's dump function (path -> (data, error))."""
    ap = argparse.ArgumentParser()
    ap.add_argument("--xls-dump", required=True)
    ap.add_argument("--corpus", required=True)
    ap.add_argument("--expected")
    ap.add_argument("--report", action="store_true", help="print every disagreement")
    a = ap.parse_args()
    try:
        __import__(oracle)
    except ImportError:
        print("%s is not installed for %s" % (oracle, sys.executable))
        return 77
    if not os.path.isdir(a.corpus):
        print("no corpus at %s" % a.corpus)
        return 77
    rules = load_expected(a.expected)
    found = []
    agree = total = both_total = both_unheld = 0
    files = sorted(f for f in os.listdir(a.corpus) if f.lower().endswith(extensions))
    scratch = tempfile.mkdtemp(prefix="compare-%s-" % oracle)
    for name in files:
        # A private copy: the reader holds the file it reads exclusively, and other tests read
        # the same corpus at the same time.
        path = os.path.join(scratch, name)
        shutil.copyfile(os.path.join(a.corpus, name), path)
        ours, our_err = run_ours(a.xls_dump, path)
        theirs, their_err = dump(path)
        if our_err:
            # Messages that name the file name the private copy.
            our_err = our_err.replace(path, name)
        os.remove(path)
        if ours is None and theirs is None:
            continue
        if theirs is None:
            found.append((name, "*", "*", "%s fails (%s), xls-dump reads" % (oracle, their_err.split(":")[0])))
            continue
        if ours is None:
            found.append((name, "*", "*", "xls-dump fails (%s), %s reads" % (our_err, oracle)))
            total += sum(len(s["cells"]) for s in theirs["sheets"])
            continue
        items, ok, n, unheld = compare_file(name, ours, theirs, oracle)
        agree += ok
        total += n
        both_total += n
        both_unheld += unheld
        found.extend((name,) + i for i in items)
    shutil.rmtree(scratch, ignore_errors=True)
    unexplained = []
    for item in found:
        hit = [r for r in rules if matches(r, item)]
        if hit:
            for r in hit:
                r["used"] += 1
        else:
            unexplained.append(item)
    stale = [r for r in rules if r["used"] == 0]
    if a.report:
        for item in found:
            print(" | ".join(item))
    print("files: %d; %s non-empty cells: %d; agreeing: %d (%.3f%%); disagreements: %d"
          % (len(files), oracle, total, agree, 100.0 * agree / max(total, 1), len(found)))
    print("in the workbooks both read: %s non-empty cells: %d; agreeing: %d (%.3f%%)"
          % (oracle, both_total, agree, 100.0 * agree / max(both_total, 1)))
    held = both_total - both_unheld
    print("of them the cells the model can hold (%d error values and cells beyond row 65536 or"
          " column IV left out): %d; agreeing: %d (%.3f%%)" % (both_unheld, held, agree, 100.0 * agree / max(held, 1)))
    for r in rules:
        if r["used"]:
            print("  %5d x %s" % (r["used"], " | ".join(r["key"])))
    for item in unexplained:
        print("UNEXPLAINED: " + " | ".join(item))
    for r in stale:
        print("STALE (line %d): %s" % (r["line"], " | ".join(r["key"])))
    return 1 if unexplained or stale else 0


if __name__ == "__main__":
    sys.exit(main())
