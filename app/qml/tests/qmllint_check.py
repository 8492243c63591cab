#!/usr/bin/env python3
"""Runs qmllint over QML files and fails on findings, except unqualified lookups of the names
that components reach through the main window's context by design (its shared ids and the
context properties set by start-up).

Files are the ones named, and with --root every .qml file under that folder outside its tests/
folders. With --baseline, a file may keep as many findings as the baseline grants it (a line
"<file name> <count>"; files are named without their folder, so moving one keeps its count);
the counts per file are printed, and the run fails only where a file has more. Without it,
every finding fails.

Usage: qmllint_check.py --qmllint <qmllint> [--import <dir>]... [--resources <a.qrc,b.qrc>]
                        [--accept <name>]... [--root <dir>] [--baseline <file>] [<files>...]
"""
import argparse
import collections
import json
import os
import subprocess
import sys
import tempfile


def production_files(root):
    found = []
    for folder, subfolders, names in os.walk(root):
        subfolders[:] = sorted(name for name in subfolders if name != "tests")
        found += [os.path.join(folder, name) for name in sorted(names) if name.endswith(".qml")]
    return found


def read_baseline(path):
    allowed = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                name, count = line.split()
                allowed[name] = int(count)
    return allowed


def lint(args, files):
    """Findings per file, each a printable line."""
    with tempfile.NamedTemporaryFile(suffix=".json") as report:
        command = [args.qmllint, "--json", report.name]
        for directory in args.imports:
            command += ["-I", directory]
        for resource in filter(None, ",".join(args.resources).split(",")):
            command += ["--resource", resource]
        subprocess.run(command + files, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(report.name, encoding="utf-8") as f:
            results = json.load(f)

    accepted = set(args.accept)
    findings = collections.OrderedDict((os.path.realpath(path), []) for path in files)
    for result in results["files"]:
        path = os.path.realpath(result["filename"])
        found = findings.setdefault(path, [])
        if not result.get("success", True) and not result["warnings"]:
            found.append(f"{result['filename']}: qmllint failed")
        with open(result["filename"], encoding="utf-8") as f:
            lines = f.read().split("\n")
        for warning in result["warnings"]:
            if warning["type"] == "info":
                continue
            line, column = warning.get("line", 0), warning.get("column", 0)
            name = ""
            if line:
                start = column - 1
                name = lines[line - 1][start:start + warning.get("length", 0)]
            if warning["message"].startswith("Unqualified access") and name in accepted:
                continue
            found.append(f"{result['filename']}:{line}:{column}: {warning['message']} ({name})")
    checked = {os.path.realpath(result["filename"]) for result in results["files"]}
    for path in findings:
        if path not in checked:
            findings[path].append(f"{path}: not checked by qmllint")
    return findings


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qmllint", required=True)
    parser.add_argument("--import", dest="imports", action="append", default=[])
    parser.add_argument("--resources", action="append", default=[])
    parser.add_argument("--accept", action="append", default=[])
    parser.add_argument("--root")
    parser.add_argument("--baseline")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()

    files = list(args.files) + (production_files(args.root) if args.root else [])
    if not files:
        print("qmllint: no files to check")
        return 1
    findings = lint(args, files)

    if not args.baseline:
        for found in findings.values():
            for finding in found:
                print(finding)
        total = sum(len(found) for found in findings.values())
        print(f"qmllint: {len(findings)} files, {total} findings")
        return 1 if total else 0

    allowed = read_baseline(args.baseline)
    names = collections.Counter(os.path.basename(path) for path in findings)
    clashes = [name for name, count in names.items() if count > 1]
    if clashes:
        print("qmllint: file names must be unique for the baseline:", ", ".join(sorted(clashes)))
        return 1
    over = []
    for path, found in findings.items():
        name = os.path.basename(path)
        limit = allowed.get(name, 0)
        print(f"{name} {len(found)}" + (f" (baseline {limit})" if len(found) != limit else ""))
        if len(found) > limit:
            over.append(name)
            for finding in found:
                print("    " + finding)
    total = sum(len(found) for found in findings.values())
    print(f"qmllint: {len(findings)} files, {total} findings, baseline {sum(allowed.values())}")
    if over:
        print("qmllint: more findings than the baseline allows in", ", ".join(over))
    return 1 if over else 0


if __name__ == "__main__":
    sys.exit(main())
