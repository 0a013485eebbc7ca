#!/usr/bin/env python3
"""Checks the syntax of udev rule files where `udevadm verify` is not available.

Every line that is not blank or a comment must be a comma-separated list of
KEY[{attribute}] OPERATOR "value" items with a known key, an operator the key
allows (match keys: == and !=; assignment keys: =, +=, -=, :=), a closed
double-quoted value, and at least one assignment.
  usage: check-udev-rules.py <rules-file>...
"""
import re
import sys

MATCH_KEYS = {"ACTION", "DEVPATH", "KERNEL", "KERNELS", "NAME", "SYMLINK", "SUBSYSTEM",
              "SUBSYSTEMS", "DRIVER", "DRIVERS", "ATTR", "ATTRS", "SYSCTL", "ENV", "CONST",
              "TAG", "TAGS", "TEST", "PROGRAM", "RESULT"}
ASSIGN_KEYS = {"NAME", "SYMLINK", "OWNER", "GROUP", "MODE", "SECLABEL", "ATTR", "SYSCTL",
               "ENV", "TAG", "RUN", "LABEL", "GOTO", "IMPORT", "OPTIONS"}
WITH_ATTRIBUTE = {"ATTR", "ATTRS", "SYSCTL", "ENV", "CONST", "TEST", "SECLABEL", "RUN", "IMPORT"}
ITEM = re.compile(r'\s*([A-Z]+)(\{[^{}"]+\})?\s*(==|!=|\+=|-=|:=|=)\s*"((?:[^"\\]|\\.)*)"\s*(,|$)')


def check_line(line):
    """The first problem of one rule line, or None."""
    at, assignments = 0, 0
    while at < len(line):
        m = ITEM.match(line, at)
        if not m:
            return "cannot read an item at column %d" % (at + 1)
        key, attribute, op = m.group(1), m.group(2), m.group(3)
        if attribute and key not in WITH_ATTRIBUTE:
            return "%s takes no {attribute}" % key
        if key in WITH_ATTRIBUTE and not attribute and key not in ("RUN", "IMPORT", "TEST"):
            return "%s needs an {attribute}" % key
        if op in ("==", "!="):
            if key not in MATCH_KEYS:
                return "%s cannot be matched" % key
        else:
            if key not in ASSIGN_KEYS:
                return "%s cannot be assigned" % key
            assignments += 1
        at = m.end()
        if m.group(5) == "," and at >= len(line.rstrip()):
            return "a trailing comma"
    return None if assignments else "the rule assigns nothing"


def main(files):
    problems = 0
    for name in files:
        with open(name, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                text = line.strip()
                if not text or text.startswith("#"):
                    continue
                problem = check_line(text)
                if problem:
                    print("%s:%d: %s" % (name, number, problem), file=sys.stderr)
                    problems += 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
