#!/usr/bin/env python3
"""The functions compiled in the AVX2 form regions carry the form's names.

A file compiled for the AVX2 form (platform/form_avx2_begin.h) may define,
as functions other objects can see: its entry points (plain functions whose
names end in _avx2), the inline code of `inline namespace KVJF_FORM`
(form_avx2::...), and the standard library's. Any other function there,
above all an inline one of a header that came into the region, is AVX2 code
under a name the baseline objects share: the linker may keep this copy for
all of them, and the SSE2 path would then run AVX2 instructions.

Reads the symbols with `nm -C` of every object whose source opens the
region (found through the build tree's compile_commands.json), or of the
objects named, and lists each function that breaks the rule.

Usage: check_form_symbols.py NM --build BUILD_DIR [--skip PATH_PART]...
       check_form_symbols.py NM OBJECT...
"""
import json
import os
import re
import shlex
import subprocess
import sys

REGION = '#include "platform/form_avx2_begin.h"'
# nm's letters for functions other objects can link to: text, weak, indirect.
LINKED_FUNCTION = set("TWi")
ALLOWED_SCOPES = ("form_avx2::", "std::", "__gnu_cxx::", "__cxxabiv1::")


def form_objects(build, skips):
    with open(os.path.join(build, "compile_commands.json")) as f:
        commands = json.load(f)
    objects = []
    for entry in commands:
        source = entry["file"]
        if any(part in source for part in skips):
            continue
        try:
            with open(source, errors="replace") as f:
                if REGION not in f.read():
                    continue
        except OSError:
            continue
        words = shlex.split(entry["command"])
        output = words[words.index("-o") + 1]
        objects.append(os.path.join(entry["directory"], output))
    return objects


def qualified_name(demangled):
    """The function's name with its scopes: no return type, no parameters."""
    text = re.sub(r" \[clone [^\]]*\]$", "", demangled)
    # A thunk carries the name of the function it adjusts for.
    text = re.sub(r"^(non-virtual |virtual |covariant return )thunk to ", "", text)
    # Drop the parameter list: the last top-level parenthesised group, and
    # any cv or reference qualifiers after it.
    text = re.sub(r"\)( const| volatile| &| &&)*$", ")", text)
    if text.endswith(")"):
        depth = 0
        for i in range(len(text) - 1, -1, -1):
            depth += {")": 1, "(": -1}.get(text[i], 0)
            if depth == 0:
                text = text[:i]
                break
    # Drop a return type: the last space outside template brackets.
    depth = 0
    for i in range(len(text) - 1, -1, -1):
        depth += {">": 1, "<": -1}.get(text[i], 0)
        if depth == 0 and text[i] == " " and not text[:i].endswith("operator"):
            text = text[i + 1:]
            break
    return text


def allowed(kind, name):
    if name.startswith(ALLOWED_SCOPES) or name.startswith(("operator new", "operator delete")):
        return True
    # An entry point: defined in this file alone, never merged with another.
    return kind == "T" and "::" not in name.split("<")[0] and name.split("<")[0].endswith("_avx2")


def check(nm, objects):
    faults = []
    for obj in objects:
        if not os.path.exists(obj):
            faults.append(f"{obj}: not built")
            continue
        listing = subprocess.run([nm, "-C", "--defined-only", obj], check=True, stdout=subprocess.PIPE,
                                 text=True).stdout
        for line in listing.splitlines():
            parts = line.split(" ", 2)
            if len(parts) != 3 or parts[1] not in LINKED_FUNCTION:
                continue
            if not allowed(parts[1], qualified_name(parts[2])):
                faults.append(f"{obj}: {parts[2]}")
    return faults


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    nm = argv[1]
    if argv[2] == "--build":
        skips = [argv[i + 1] for i in range(4, len(argv) - 1) if argv[i] == "--skip"]
        objects = form_objects(argv[3], skips)
    else:
        objects = argv[2:]
    if not objects:
        print("no object of an AVX2 form region found", file=sys.stderr)
        return 1
    faults = check(nm, objects)
    for fault in faults:
        print("outside the form's names:", fault)
    print(f"{len(objects)} AVX2 objects read, {len(faults)} functions outside the form's names")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
