#!/usr/bin/env python3
"""Our plug-in on its real target against the peer a host would pick instead.

Times, on the same BMP files on disk, pairs of timing programs in interleaved
rounds and reports the median of each, and their ratio, per image and quality:

  win32        KVJFWRIT.KXF loaded by ordinal under Wine   vs 32-bit libjpeg-turbo (i386)
  native       our code linked into an x86-64 program      vs x86-64 libjpeg-turbo
  linux32      our code linked into an i386 program        vs 32-bit libjpeg-turbo (--forms only)

each as the CPU chooses (AVX2 where there is any) and held to SSE2 (KVJF_SIMD=sse2
for ours, JSIMD_FORCESSE2=1 for libjpeg-turbo). Before timing, every form of
ours must give the same bytes for every image and quality; the run fails if
not. Images: synthetic 4096x4096 colour and grey, photographs from the
mate-backgrounds package (colour, and grey through djpeg -grayscale), and
widths around 4096, 8192 and 16384 for the cache-aliasing check.
"""
import argparse
import filecmp
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from bench_report import publish

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PHOTO_DIR = "/usr/share/backgrounds/mate/nature"
# The nine largest photographs of the package (2560x1920 down to 1920x1200).
PHOTOS = ["Aqua", "Garden", "LadyBird", "TwoWings", "Wood", "YellowFlower", "Storm", "Blinds", "RainDrops"]
WIDTHS = [4000, 4096, 4100, 8100, 8192, 8300, 16300, 16384, 16500]
POWERS_OF_TWO = {4096: (4000, 4100), 8192: (8100, 8300), 16384: (16300, 16500)}


def parse_arguments():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--rounds", type=int, default=7, help="interleaved rounds, the median counts (default 7)")
    p.add_argument("--repeat", type=int, default=3,
                   help="encodes per image and quality in a round, after a warm-up; the round takes the fastest (default 3)")
    p.add_argument("--qualities", default="75,95,100")
    p.add_argument("--forms", default="win32,win32-sse2,native,native-sse2",
                   help="pairs to time, of win32, win32-sse2, native, native-sse2, linux32, linux32-sse2")
    p.add_argument("--size", type=int, default=4096, help="side of the synthetic square images")
    p.add_argument("--width-height", type=int, default=512, help="height of the width-check images")
    p.add_argument("--no-widths", action="store_true", help="skip the width-check images")
    p.add_argument("--no-photos", action="store_true", help="skip the photographs")
    p.add_argument("--cpu", type=int, default=os.cpu_count() - 1, help="the core every program is pinned to")
    p.add_argument("--images", default=os.path.join(ROOT, "build", "bench-images"), help="where the BMP files go")
    p.add_argument("--native", default=os.path.join(ROOT, "build", "native"))
    p.add_argument("--win32", default=os.path.join(ROOT, "build", "win32"))
    p.add_argument("--i386", default=os.path.join(ROOT, "build", "i386"))
    p.add_argument("--report", default=os.path.join(ROOT, "build", "bench-real-target.md"))
    return p.parse_args()


def make_images(args):
    """Writes the BMP files once; returns (name, path, group) for each."""
    os.makedirs(args.images, exist_ok=True)
    writer = os.path.join(args.native, "bench", "kvjf_write_bench_images")
    images = []

    def synthetic(width, height, group):
        kinds = ("photo24", "grey8")
        paths = [os.path.join(args.images, f"{kind}-{width}x{height}.bmp") for kind in kinds]
        if not all(os.path.exists(path) for path in paths):
            subprocess.run([writer, args.images, f"{width}x{height}", *kinds], check=True, stdout=subprocess.DEVNULL)
        for kind, path in zip(kinds, paths):
            images.append((f"{kind}-{width}x{height}", path, group + ("-grey" if kind == "grey8" else "-colour")))

    synthetic(args.size, args.size, "synthetic")
    if not args.no_photos:
        for photo in PHOTOS:
            source = os.path.join(PHOTO_DIR, photo + ".jpg")
            if not os.path.exists(source):
                sys.exit(f"{source} is missing: install mate-backgrounds (scripts/install-deps.sh)")
            for suffix, options, group in (("", [], "photo-colour"), ("-grey", ["-grayscale"], "photo-grey")):
                path = os.path.join(args.images, f"{photo}{suffix}.bmp")
                if not os.path.exists(path):
                    with open(path + ".part", "wb") as out:
                        subprocess.run(["djpeg", *options, "-bmp", source], check=True, stdout=out)
                    os.replace(path + ".part", path)
                images.append((photo + suffix, path, group))
    if not args.no_widths:
        for width in WIDTHS:
            synthetic(width, args.width_height, "width")
    return images


class Programs:
    def __init__(self, args):
        self.repeat = args.repeat
        self.wine_run = [os.path.join(ROOT, "scripts", "wine-run.sh"), "--prefix", os.path.join(args.win32, "wineprefix")]
        self.pin = ["taskset", "-c", str(args.cpu)] if shutil.which("taskset") else []
        dll = os.path.join(args.win32, "plugin", "KVJFWRIT.KXF")
        exe = os.path.join(args.win32, "bench", "kvjf_time_dll.exe")
        native = os.path.join(args.native, "bench")
        i386 = os.path.join(args.i386, "bench")
        sse2_ours, sse2_turbo = {"KVJF_SIMD": "sse2"}, {"JSIMD_FORCESSE2": "1"}
        win32 = self.pin + self.wine_run + [exe, dll]
        ours64, turbo64 = self.pin + [os.path.join(native, "kvjf_time_ours")], self.pin + [os.path.join(native, "kvjf_time_turbo")]
        ours32, turbo32 = self.pin + [os.path.join(i386, "kvjf_time_ours")], self.pin + [os.path.join(i386, "kvjf_time_turbo")]
        # form -> ((our command, env), (libjpeg-turbo's command, env))
        self.forms = {
            "win32": ((win32, {}), (turbo32, {})),
            "win32-sse2": ((win32, sse2_ours), (turbo32, sse2_turbo)),
            "native": ((ours64, {}), (turbo64, {})),
            "native-sse2": ((ours64, sse2_ours), (turbo64, sse2_turbo)),
            "linux32": ((ours32, {}), (turbo32, {})),
            "linux32-sse2": ((ours32, sse2_ours), (turbo32, sse2_turbo)),
        }

    def run(self, command, env, files, qualities, write=None):
        arguments = [f"--qualities={qualities}", f"--repeat={1 if write else self.repeat}"]
        arguments += ([f"--write={write}"] if write else []) + files
        result = subprocess.run(command + arguments, env={**os.environ, **env}, check=True,
                                stdout=subprocess.PIPE, text=True)
        times = {}
        for line in result.stdout.splitlines():
            name, quality, seconds, size, _ = line.split("\t")
            times[(name, int(quality))] = (float(seconds), int(size))
        return times


def check_same_bytes(programs, forms, files, qualities, images):
    """Every form of ours must write the same stream for every image and quality."""
    with tempfile.TemporaryDirectory() as scratch:
        written = []
        for form in forms:
            out = os.path.join(scratch, form)
            os.makedirs(out)
            (command, env), _ = programs.forms[form]
            programs.run(command, env, files, qualities, write=out)
            written.append(out)
        differing = []
        for name, _, _ in images:
            for q in qualities.split(","):
                jpeg = f"{name}.q{q}.jpg"
                if not all(filecmp.cmp(os.path.join(written[0], jpeg), os.path.join(w, jpeg), shallow=False) for w in written[1:]):
                    differing.append(jpeg)
        return differing


def median_times(programs, forms, files, qualities, rounds):
    samples = {}  # (form, side, name, q) -> [seconds]
    sizes = {}
    for r in range(rounds):
        for form in forms:
            sides = list(enumerate(programs.forms[form]))
            # Alternate which side goes first, so neither always follows the other.
            for side, (command, env) in sides if r % 2 == 0 else reversed(sides):
                for key, (seconds, size) in programs.run(command, env, files, qualities).items():
                    samples.setdefault((form, side) + key, []).append(seconds)
                    sizes[(form, side) + key] = size
        print(f"round {r + 1}/{rounds} done", file=sys.stderr)
    return {k: statistics.median(v) for k, v in samples.items()}, sizes


def geomean(values):
    values = list(values)
    product = 1.0
    for v in values:
        product *= v
    return product ** (1.0 / len(values)) if values else float("nan")


def report(args, forms, images, qualities, medians, sizes):
    lines = []
    out = lines.append
    qs = [int(q) for q in qualities.split(",")]
    ratio = lambda form, name, q: medians[(form, 1, name, q)] / medians[(form, 0, name, q)]
    groups = ["synthetic-colour", "photo-colour", "synthetic-grey", "photo-grey"]
    present = [g for g in groups if any(group == g for _, _, group in images)]
    out(f"Median of {args.rounds} interleaved rounds (each the fastest of {args.repeat} encodes after a warm-up), "
        f"pinned to core {args.cpu}; ratio = our speed / libjpeg-turbo's (photos: geometric mean over the photographs).\n")
    out("| form | " + " | ".join(f"{g} q{q}" for g in present for q in qs) + " |")
    out("|---|" + "---|" * (len(present) * len(qs)))
    for form in forms:
        cells = []
        for g in present:
            for q in qs:
                cells.append(f"{geomean(ratio(form, n, q) for n, _, group in images if group == g):.2f}")
        out(f"| {form} | " + " | ".join(cells) + " |")

    widths = [n for n, _, group in images if group.startswith("width")]
    if widths:
        out(f"\nWidths ({args.width_height} rows), ratio per width; the power of two against the mean of its neighbours:\n")
        out("| form | image | q | " + " | ".join(str(w) for w in WIDTHS) + " | " +
            " | ".join(f"{p} vs neighbours" for p in POWERS_OF_TWO) + " |")
        out("|---|---|---|" + "---|" * (len(WIDTHS) + len(POWERS_OF_TWO)))
        for form in forms:
            for kind in ("photo24", "grey8"):
                for q in qs:
                    r = {w: ratio(form, f"{kind}-{w}x{args.width_height}", q) for w in WIDTHS}
                    checks = [r[p] / ((r[a] + r[b]) / 2) for p, (a, b) in POWERS_OF_TWO.items()]
                    out(f"| {form} | {kind} | {q} | " + " | ".join(f"{r[w]:.2f}" for w in WIDTHS) + " | " +
                        " | ".join(f"{c:.3f}" for c in checks) + " |")

    out("\nEvery image (ms per encode, medians; bytes ours / libjpeg-turbo):\n")
    out("| form | image | q | ours ms | turbo ms | ours/turbo speed | ours MP/s | ours bytes | turbo bytes |")
    out("|---|---|---|---|---|---|---|---|---|")
    pixels = {}
    for name, path, _ in images:
        with open(path, "rb") as f:
            header = f.read(26)
        pixels[name] = int.from_bytes(header[18:22], "little") * int.from_bytes(header[22:26], "little", signed=True)
    for form in forms:
        for name, _, _ in images:
            for q in qs:
                ours, turbo = medians[(form, 0, name, q)], medians[(form, 1, name, q)]
                out(f"| {form} | {name} | {q} | {ours * 1e3:.2f} | {turbo * 1e3:.2f} | {turbo / ours:.2f}x | "
                    f"{pixels[name] / ours / 1e6:.0f} | {sizes[(form, 0, name, q)]} | {sizes[(form, 1, name, q)]} |")
    return "\n".join(lines) + "\n"


def main():
    args = parse_arguments()
    programs = Programs(args)
    forms = [f.strip() for f in args.forms.split(",") if f.strip()]
    for form in forms:
        if form not in programs.forms:
            sys.exit(f"unknown form {form}")
    images = make_images(args)
    files = [path for _, path, _ in images]
    uses_wine = any(f.startswith("win32") for f in forms)
    if uses_wine:
        subprocess.run(programs.wine_run + ["--start"], check=True)
    try:
        differing = check_same_bytes(programs, forms, files, args.qualities, images)
        if differing:
            print("OUR FORMS WRITE DIFFERENT BYTES FOR: " + ", ".join(differing))
            return 1
        print(f"every form of ours wrote the same bytes for {len(images)} images", file=sys.stderr)
        medians, sizes = median_times(programs, forms, files, args.qualities, args.rounds)
    finally:
        if uses_wine:
            subprocess.run(programs.wine_run + ["--stop"], check=False)
    publish(report(args, forms, images, args.qualities, medians, sizes), args.report)
    return 0


if __name__ == "__main__":
    sys.exit(main())
