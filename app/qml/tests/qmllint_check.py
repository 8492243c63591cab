#!/usr/bin/env python3
"""Runs qmllint over the QML module and fails on every finding except unqualified lookups of
the names that components reach through the main window's context by design (its shared ids
and the context properties set by start-up).

The sources lie in area folders while the module's documents share one resource folder, so
the module's resource files (--resources, separated by the path separator) tell qmllint which
documents are siblings and can be named by type.

Usage: qmllint_check.py --qmllint <qmllint> [--import <dir>]... [--resources <qrc>[:<qrc>...]]
                        [--accept <name>]... <files>...
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qmllint", required=True)
    parser.add_argument("--import", dest="imports", action="append", default=[])
    parser.add_argument("--resources", default="")
    parser.add_argument("--accept", action="append", default=[])
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()

    with tempfile.NamedTemporaryFile(suffix=".json") as report:
        command = [args.qmllint, "--json", report.name]
        for directory in args.imports:
            command += ["-I", directory]
        for resource in filter(None, args.resources.split(os.pathsep)):
            command += ["--resource", resource]
        subprocess.run(command + args.files, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(report.name, encoding="utf-8") as f:
            results = json.load(f)

    accepted = set(args.accept)
    findings = []
    for result in results["files"]:
        if not result.get("success", True) and not result["warnings"]:
            findings.append(f"{result['filename']}: qmllint failed")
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
            findings.append(f"{result['filename']}:{line}:{column}: {warning['message']} ({name})")

    for finding in findings:
        print(finding)
    checked = len(results["files"])
    print(f"qmllint: {checked} files, {len(findings)} findings")
    return 1 if findings or checked != len(args.files) else 0


if __name__ == "__main__":
    sys.exit(main())
