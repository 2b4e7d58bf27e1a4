#!/usr/bin/env python3
"""Stack operations of the fast stages, 32-bit DLL objects against x86-64.

Disassembles the objects of the fast stages (objdump) in the Win32 build
(mingw i686: the code of KVJFWRIT.KXF) and in the native build, and counts
per function: instructions, push/pop, and instructions with a memory operand
on the stack (based on esp/rsp, or on ebp/rbp where the function sets up a
frame pointer; elsewhere ebp is one more general register), and calls to
libgcc's 64-bit bit counts (__ctzdi2 and the like). Spilled values show up as
stack memory operands: loads and stores at stack offsets.
"""
import argparse
import glob
import os
import re
import subprocess
import sys

from bench_report import publish

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The fast stages' sources (their forms and what they share) and the bit sink.
SOURCES = ["coding/fdct_sse2", "coding/fdct_avx2", "coding/quantize_fast", "coding/encode_block",
           "intake/strip_fast", "intake/strip_avx2", "intake/color_fast", "intake/color_sse2", "intake/color_avx2", "stream/bitsink"]


def functions(objdump, obj):
    text = subprocess.run([objdump, "-d", "-r", "-C", "--no-show-raw-insn", obj], check=True,
                          stdout=subprocess.PIPE, text=True).stdout
    name, body = None, []
    for line in text.splitlines():
        m = re.match(r"^[0-9a-f]+ <(.*)>:$", line)
        if m:
            if name:
                yield name, body
            name, body = m.group(1), []
        elif name and line.startswith("\t\t\t"):
            body.append("reloc " + line.split(":", 1)[1].strip())  # a relocation of the line before
        elif name and re.match(r"^\s+[0-9a-f]+:\s", line):
            body.append(line.split(":", 1)[1].strip())
    if name:
        yield name, body


def count(body):
    # With -r the relocations come as lines of their own: the called names of an object.
    libgcc = sum(1 for i in body if re.match(r"reloc \S+\s+_*(ctz|clz|popcount|ffs)di2", i))
    body = [i for i in body if not i.startswith("reloc ")]
    frame = any(re.match(r"mov\s+%[er]sp,%[er]bp$", i) for i in body)
    base = r"\(%[er]sp[,)]" + (r"|\(%[er]bp[,)]" if frame else "")
    push_pop = sum(1 for i in body if re.match(r"(push|pop)[lq]?\s", i))
    memory = sum(1 for i in body if re.search(base, i) and not re.match(r"(push|pop|lea)", i))
    return len(body), push_pop, memory, libgcc


def signature(name):
    """The row's key: the whole demangled signature, so that overloads stay
    apart, and GCC's out-of-line parts (`[clone .cold]`, the unlikely paths
    it moves out of a function) get rows of their own beside their function.
    64-bit integers are spelt as on x86-64 (i686's `long long` is its `long`),
    so that one function's two builds share a row."""
    name = name.replace("(anonymous namespace)::", "").replace("long long", "long")
    return re.sub(r"^int ", "", name)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--win32", default=os.path.join(ROOT, "build", "win32"))
    p.add_argument("--native", default=os.path.join(ROOT, "build", "native"))
    p.add_argument("--report", default=os.path.join(ROOT, "build", "bench", "stack-operations.md"))
    args = p.parse_args()
    builds = [("i686 (DLL)", "i686-w64-mingw32-objdump", args.win32, ".obj"), ("x86-64", "objdump", args.native, ".o")]
    rows = {}
    for label, objdump, build, suffix in builds:
        for source in SOURCES:
            for obj in glob.glob(os.path.join(build, "CMakeFiles", "kvjf_core.dir", source + ".cpp" + suffix)):
                for name, body in functions(objdump, obj):
                    if len(body) < 8:
                        continue
                    rows.setdefault((source, signature(name)), {})[label] = count(body)
    labels = [b[0] for b in builds]
    lines = ["| source | function | " + " | ".join(f"{l} instructions | {l} push/pop | {l} stack memory operands | {l} libgcc bit-count calls"
                                                  for l in labels) + " |",
             "|---|---|" + "---|" * (4 * len(labels))]
    for (source, short), by_label in sorted(rows.items()):
        cells = []
        for l in labels:
            cells += [str(v) for v in by_label[l]] if l in by_label else ["—"] * 4
        lines.append(f"| {source} | {short} | " + " | ".join(cells) + " |")
    publish("\n".join(lines) + "\n", args.report)
    return 0


if __name__ == "__main__":
    sys.exit(main())
