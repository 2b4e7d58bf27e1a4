#!/usr/bin/env python3
"""Instructions per pixel and per output bit, ours against libjpeg-turbo.

Runs the timing programs (one encode each, no warm-up) under callgrind,
counting only inside the encode call (--toggle-collect), for both word sizes:
build/native (x86-64) and build/i386 (32-bit Linux, the same code the DLL
has). Valgrind's 32-bit x86 has no AVX, so both encoders take their SSE2
forms there; at 64 bits they take AVX2 where the CPU has it.

Ours is split into stages by function and inlined source file (every stage
of the strip walk is inlined into encode_strip_fast). libjpeg-turbo ships
without symbols, so its entropy cost is measured the same way for both: the
marginal cost of a bit, (Ir(image) - Ir(flat)) / (bits(image) - bits(flat)),
where the flat image has the same size and every sample 128: the pixel
stages cost the same on both images, the coded bits almost vanish. And, per
bit on average: the functions that cost more than 5 % more on the image than
on the flat image are the content-dependent ones (entropy coding and bit
output), their whole cost on the image divided by its output bits; for ours
this agrees with the huffman and bit-output stages found by name.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

from bench_report import publish

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Stage of a function of ours: by the source file it was inlined from, else by its name.
STAGES = ["colour", "downsample", "dct+quant", "huffman", "bit output", "strip walk", "other"]


def stage_of(path, function):
    # The source file first: the strip walk inlines the coder and the bit writer.
    if re.search(r"bit_writer|bitsink", path):
        return "bit output"
    # __ctzdi2 and the like: libgcc's 64-bit bit counts, called by the block coder at 32 bits.
    if re.search(r"block_coder|/c\+\+/\d+/bit$", path) or re.search(r"code_block|_and_code|huffman|__ctz|__clz", function):
        return "huffman"
    if "downsample" in function:
        return "downsample"
    if path.endswith("strip_fast.cpp"):
        return "strip walk"
    # Intrinsics headers: by the function they were inlined into (those inlined
    # into the block coder are its SIMD work, counted with it above).
    if re.search(r"transform_quantize|load_and_transform|fdct|quantiz", function):
        return "dct+quant"
    if re.search(r"convert|color|palette|grey", function):
        return "colour"
    if "strip" in function:
        return "strip walk"
    return "other"


def parse_arguments():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--size", default="4096x4096")
    p.add_argument("--qualities", default="75,95")
    p.add_argument("--jobs", type=int, default=4)
    p.add_argument("--images", default=os.path.join(ROOT, "build", "bench-images"))
    p.add_argument("--native", default=os.path.join(ROOT, "build", "native"))
    p.add_argument("--i386", default=os.path.join(ROOT, "build", "i386"))
    p.add_argument("--report", default=os.path.join(ROOT, "build", "bench", "instructions.md"))
    return p.parse_args()


def callgrind(program, toggle, image, quality, scratch):
    out = os.path.join(scratch, f"{os.path.basename(os.path.dirname(os.path.dirname(program)))}-"
                                f"{os.path.basename(program)}-{os.path.basename(image)}-{quality}.cg")
    run = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}", f"--toggle-collect={toggle}",
                          program, "--warmup=0", f"--qualities={quality}", image],
                         check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    size = int(run.stdout.split("\t")[4])  # name, quality, median, fastest, bytes
    annotated = subprocess.run(["callgrind_annotate", "--inclusive=no", "--auto=no", "--threshold=100", out],
                               check=True, stdout=subprocess.PIPE, text=True).stdout
    stages = dict.fromkeys(STAGES, 0)
    functions = {}  # file:function -> Ir
    total = 0
    for line in annotated.splitlines():
        m = re.match(r"\s*([\d,]+)\s+\([\s\d.]+%\)\s+(.*)$", line)
        if not m:
            continue
        ir, where = int(m.group(1).replace(",", "")), m.group(2)
        if where == "PROGRAM TOTALS":
            total = ir
            continue
        functions[where] = functions.get(where, 0) + ir
        where = re.sub(r" \[[^\]]*\]$", "", where)  # the object file
        path, _, function = where.partition(":")
        stages[stage_of(path, function)] += ir
    return total, size, stages, functions


def content_dependent(functions, flat_functions):
    """Ir of the functions that cost clearly more on the image than on the flat
    image: the entropy coding, found without names (libjpeg-turbo has none)."""
    return sum(ir for f, ir in functions.items() if ir > 1.05 * flat_functions.get(f, 0) + 1000)


def main():
    args = parse_arguments()
    width, height = (int(v) for v in args.size.split("x"))
    pixels = width * height
    os.makedirs(args.images, exist_ok=True)
    kinds = ["photo24", "grey8", "flat24", "flat8"]
    paths = {k: os.path.join(args.images, f"{k}-{args.size}.bmp") for k in kinds}
    if not all(os.path.exists(p) for p in paths.values()):
        subprocess.run([os.path.join(args.native, "bench", "kvjf_write_bench_images"), args.images, args.size, *kinds],
                       check=True, stdout=subprocess.DEVNULL)
    qualities = [int(q) for q in args.qualities.split(",")]
    builds = {"x86-64": args.native, "i386": args.i386}
    encoders = {"ours": ("kvjf_time_ours", "*encode_ours*"), "turbo": ("kvjf_time_turbo", "*encode_turbo*")}
    results = {}
    with tempfile.TemporaryDirectory() as scratch, concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        jobs = {}
        for word, build in builds.items():
            for encoder, (program, toggle) in encoders.items():
                for kind in kinds:
                    for q in qualities:
                        path = os.path.join(build, "bench", program)
                        jobs[(word, encoder, kind, q)] = pool.submit(callgrind, path, toggle, paths[kind], q, scratch)
        for key, job in jobs.items():
            results[key] = job.result()

    lines = [f"callgrind, one encode of {args.size} images; Ir = instructions executed inside the encode call.\n",
             "| word size | image | q | encoder | Ir/pixel | output bits/pixel | marginal Ir per output bit | "
             "content-dependent Ir/px | content-dependent Ir per output bit | " +
             " | ".join(f"{s} Ir/px" for s in STAGES) + " | ours huffman+bit output Ir per output bit |",
             "|---|---|---|---|---|---|---|---|---|" + "---|" * len(STAGES) + "---|"]
    for word in builds:
        for kind, flat in (("photo24", "flat24"), ("grey8", "flat8")):
            for q in qualities:
                for encoder in encoders:
                    total, size, stages, functions = results[(word, encoder, kind, q)]
                    flat_total, flat_size, _, flat_functions = results[(word, encoder, flat, q)]
                    marginal = (total - flat_total) / (8 * (size - flat_size))
                    dependent = content_dependent(functions, flat_functions)
                    per_stage = " | ".join(f"{stages[s] / pixels:.2f}" if encoder == "ours" else "—" for s in STAGES)
                    coding = (stages["huffman"] + stages["bit output"]) / (8 * size) if encoder == "ours" else None
                    lines.append(f"| {word} | {kind} | {q} | {encoder} | {total / pixels:.2f} | {8 * size / pixels:.3f} | "
                                 f"{marginal:.2f} | {dependent / pixels:.2f} | {dependent / (8 * size):.2f} | {per_stage} | {f'{coding:.2f}' if coding else '—'} |")
    publish("\n".join(lines) + "\n", args.report)
    return 0


if __name__ == "__main__":
    sys.exit(main())
