#!/usr/bin/env python3
"""Our plug-in on its real target against the peer a host would pick instead.

Each form is one timing program that holds both encoders and lets them take
turns encode by encode in one process (kvjf_time_pair), so that whatever else
the machine does slows both alike:

  win32        KVJFWRIT.KXF loaded by ordinal under Wine, beside libjpeg-turbo built
               for 32-bit Windows from Debian's source with its SIMD code
  native       our code and x86-64 libjpeg-turbo, both linked in
  linux32      our code and Debian's i386 libjpeg-turbo, both linked in (--forms only)

each as the CPU chooses (AVX2 where there is any) and held to SSE2 (KVJF_SIMD=sse2
for ours, JSIMD_FORCESSE2=1 for libjpeg-turbo). Before timing, every form of
ours must give the same bytes for every image and quality; the run fails if
not. A quality with a p after it ("75p") sends "75 precise" to our plug-in.
"""
import argparse
import filecmp
import json
import math
import os
import shutil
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
# Shapes far from the photographs': (group, width, height).
SHAPES = [("wide-short", 65500, 16), ("narrow-tall", 316, 8192), ("one-mcu-wide", 16, 65500)]
# The small batch: every photograph at an eighth of its size, the list taken
# this many times (36 jobs per sample).
BATCH_REPEATS = 4
# Job memory: the same width at two heights must take the same memory.
MEMORY_SIZES = [(1000, 16), (1000, 4000)]
SHAPE_TARGET = {"win32": 1.2}  # every shape on the DLL at least this


def parse_arguments():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--rounds", type=int, default=21,
                   help="alternating samples per encoder, image and quality (default 21)")
    p.add_argument("--qualities", default="75,95,100,75p,95p")
    p.add_argument("--forms", default="win32,win32-sse2,native,native-sse2",
                   help="forms to time, of win32, win32-sse2, native, native-sse2, linux32, linux32-sse2")
    p.add_argument("--size", type=int, default=4096, help="side of the synthetic square images")
    p.add_argument("--width-height", type=int, default=512, help="height of the width-check images")
    p.add_argument("--no-widths", action="store_true", help="skip the width-check images")
    p.add_argument("--no-photos", action="store_true", help="skip the photographs and the small batch")
    p.add_argument("--no-shapes", action="store_true", help="skip the wide-short and narrow-tall images")
    p.add_argument("--cpu", type=int, default=os.cpu_count() - 1, help="the core every program is pinned to")
    p.add_argument("--images", default=os.path.join(ROOT, "build", "bench-images"), help="where the BMP files go")
    p.add_argument("--native", default=os.path.join(ROOT, "build", "native"))
    p.add_argument("--win32", default=os.path.join(ROOT, "build", "win32"))
    p.add_argument("--i386", default=os.path.join(ROOT, "build", "i386"))
    p.add_argument("--dll", help="the plug-in DLL the win32 forms load (default: the one in --win32)")
    p.add_argument("--report", default=os.path.join(ROOT, "build", "bench", "real-target.md"))
    return p.parse_args()


class Images:
    """The BMP files, written once; inputs are (name, argument, group, pixels)."""

    def __init__(self, args):
        self.dir = args.images
        self.writer = os.path.join(args.native, "bench", "kvjf_write_bench_images")
        os.makedirs(self.dir, exist_ok=True)

    def synthetic(self, width, height):
        kinds = ("photo24", "grey8")
        paths = [os.path.join(self.dir, f"{kind}-{width}x{height}.bmp") for kind in kinds]
        if not all(os.path.exists(path) for path in paths):
            subprocess.run([self.writer, self.dir, f"{width}x{height}", *kinds], check=True, stdout=subprocess.DEVNULL)
        return list(zip(("colour", "grey"), paths))

    def photo(self, name, grey, scale=None):
        options = (["-grayscale"] if grey else []) + (["-scale", scale] if scale else [])
        suffix = ("-grey" if grey else "") + (f"-{scale.replace('/', 'of')}" if scale else "")
        path = os.path.join(self.dir, f"{name}{suffix}.bmp")
        if not os.path.exists(path):
            source = os.path.join(PHOTO_DIR, name + ".jpg")
            if not os.path.exists(source):
                sys.exit(f"{source} is missing: install mate-backgrounds (scripts/install-deps.sh)")
            with open(path + ".part", "wb") as out:
                subprocess.run(["djpeg", *options, "-bmp", source], check=True, stdout=out)
            os.replace(path + ".part", path)
        return path


def pixels_of(path):
    with open(path, "rb") as f:
        header = f.read(26)
    return int.from_bytes(header[18:22], "little") * int.from_bytes(header[22:26], "little", signed=True)


def make_inputs(args):
    images = Images(args)
    inputs = []
    for kind, path in images.synthetic(args.size, args.size):
        inputs.append((os.path.basename(path)[:-4], path, f"synthetic-{kind}", pixels_of(path)))
    if not args.no_photos:
        for grey in (False, True):
            kind = "grey" if grey else "colour"
            for photo in PHOTOS:
                path = images.photo(photo, grey)
                inputs.append((os.path.basename(path)[:-4], path, f"photo-{kind}", pixels_of(path)))
            small = [images.photo(photo, grey, "1/8") for photo in PHOTOS] * BATCH_REPEATS
            listing = os.path.join(args.images, f"small-batch-{kind}.list")
            with open(listing, "w") as f:
                f.write("\n".join(small) + "\n")
            inputs.append((f"small-batch-{kind}", "@" + listing, f"small-batch-{kind}", sum(map(pixels_of, small))))
    if not args.no_shapes:
        for group, width, height in SHAPES:
            for kind, path in images.synthetic(width, height):
                inputs.append((os.path.basename(path)[:-4], path, f"{group}-{kind}", pixels_of(path)))
    if not args.no_widths:
        for width in WIDTHS:
            for kind, path in images.synthetic(width, args.width_height):
                inputs.append((os.path.basename(path)[:-4], path, "width", pixels_of(path)))
    memory = []
    for width, height in MEMORY_SIZES:
        memory += [(os.path.basename(path)[:-4], path) for _, path in images.synthetic(width, height)]
    return inputs, memory


class Programs:
    def __init__(self, args):
        self.rounds = args.rounds
        self.wine_run = [os.path.join(ROOT, "scripts", "wine-run.sh"), "--prefix", os.path.join(args.win32, "wineprefix")]
        pin = ["taskset", "-c", str(args.cpu)] if shutil.which("taskset") else []
        dll = args.dll or os.path.join(args.win32, "plugin", "KVJFWRIT.KXF")
        win32 = pin + self.wine_run + [os.path.join(args.win32, "bench", "kvjf_time_pair.exe"), dll]
        native = pin + [os.path.join(args.native, "bench", "kvjf_time_pair")]
        linux32 = pin + [os.path.join(args.i386, "bench", "kvjf_time_pair")]
        sse2 = {"KVJF_SIMD": "sse2", "JSIMD_FORCESSE2": "1"}
        self.forms = {"win32": (win32, {}), "win32-sse2": (win32, sse2), "native": (native, {}),
                      "native-sse2": (native, sse2), "linux32": (linux32, {}), "linux32-sse2": (linux32, sse2)}

    def run(self, form, arguments, qualities, write=None, rounds=None):
        """{(name, quality): ((median, fastest, bytes, peak) of ours, the same of libjpeg-turbo)}"""
        command, env = self.forms[form]
        options = [f"--qualities={qualities}", f"--rounds={rounds or self.rounds}"]
        options += [f"--write={write}", "--warmup=0"] if write else []
        result = subprocess.run(command + options + arguments, env={**os.environ, **env}, check=True,
                                stdout=subprocess.PIPE, text=True)
        figures = {}
        for line in result.stdout.splitlines():
            fields = line.split("\t")
            sides = [fields[2:6], fields[6:10]]
            figures[(fields[0], fields[1])] = tuple((float(m), float(f), int(b), int(p)) for m, f, b, p in sides)
        return figures


def check_same_bytes(programs, forms, arguments, qualities):
    """Every form of ours must write the same stream for every image and quality."""
    with tempfile.TemporaryDirectory() as scratch:
        written = []
        for form in forms:
            out = os.path.join(scratch, form)
            os.makedirs(out)
            programs.run(form, arguments, qualities, write=out, rounds=1)
            written.append(out)
        names = sorted(os.listdir(written[0]))
        differing = [jpeg for jpeg in names
                     if not all(os.path.exists(os.path.join(w, jpeg)) and
                                filecmp.cmp(os.path.join(written[0], jpeg), os.path.join(w, jpeg), shallow=False)
                                for w in written[1:])]
        return len(names), differing


def geomean(values):
    values = list(values)
    return math.exp(sum(math.log(v) for v in values) / len(values)) if values else float("nan")


def quality_title(label):
    return f"q{label[:-1]} precise" if label.endswith("p") else f"q{label}"


def report(args, forms, inputs, memory, qualities, figures):
    lines = []
    out = lines.append
    labels = qualities.split(",")
    # statistic 0: the medians of the samples; 1: the fastest samples.
    ratio = lambda form, name, q, statistic=0: (figures[form][(name, q)][1][statistic] /
                                                figures[form][(name, q)][0][statistic])
    groups = []
    for _, _, group, _ in inputs:
        if group != "width" and group not in groups:
            groups.append(group)
    out(f"{args.rounds} samples per encoder, the two encoders taking turns encode by encode in one process, "
        f"pinned to core {args.cpu}; ratio = libjpeg-turbo's time / ours (above 1: we are faster), of the medians "
        "and of the fastest samples (on a core other work shares, the fastest are the samples nothing "
        "interrupted). Groups of several images (the photographs): geometric mean of their ratios. Precise: our "
        "plug-in with \"Q precise\" as its quality text, against the same libjpeg-turbo.\n")
    for statistic, title in ((0, "medians"), (1, "fastest samples")):
        out(f"\nRatio of the {title}:\n")
        out("| form | group | " + " | ".join(quality_title(q) for q in labels) + " |")
        out("|---|---|" + "---|" * len(labels))
        lowest = {}
        for form in forms:
            for g in groups:
                cells = []
                for q in labels:
                    r = geomean(ratio(form, n, q, statistic) for n, _, group, _ in inputs if group == g)
                    cells.append(f"{r:.2f}")
                    if not g.startswith(("synthetic", "photo")):
                        lowest[form] = min(lowest.get(form, (9e9, "")), (r, f"{g} {quality_title(q)}"))
                out(f"| {form} | {g} | " + " | ".join(cells) + " |")
        for form, (r, where) in lowest.items():
            target = SHAPE_TARGET.get(form)
            verdict = f" (target {target}: {'met' if r >= target else 'NOT met'})" if target else ""
            out(f"\nLowest shape ratio of the {title}, {form}: {r:.2f} at {where}{verdict}")

    widths = [n for n, _, group, _ in inputs if group == "width"]
    if widths:
        out(f"\nWidths ({args.width_height} rows), ratio per width; the power of two against the mean of its "
            "neighbours:\n")
        out("| form | image | q | " + " | ".join(str(w) for w in WIDTHS) + " | " +
            " | ".join(f"{p} vs neighbours" for p in POWERS_OF_TWO) + " |")
        out("|---|---|---|" + "---|" * (len(WIDTHS) + len(POWERS_OF_TWO)))
        for form in forms:
            for kind in ("photo24", "grey8"):
                for q in labels:
                    r = {w: ratio(form, f"{kind}-{w}x{args.width_height}", q) for w in WIDTHS}
                    checks = [r[p] / ((r[a] + r[b]) / 2) for p, (a, b) in POWERS_OF_TWO.items()]
                    out(f"| {form} | {kind} | {quality_title(q)} | " + " | ".join(f"{r[w]:.2f}" for w in WIDTHS) +
                        " | " + " | ".join(f"{c:.3f}" for c in checks) + " |")

    if memory:
        out("\nOur job memory at its peak (native, counted by the platform layer), the same width at two heights:\n")
        out("| image | " + " | ".join(f"{quality_title(q)} KiB" for q in labels) + " |")
        out("|---|" + "---|" * len(labels))
        for name, peaks in memory.items():
            out(f"| {name} | " + " | ".join(f"{peaks[q] / 1024:.1f}" for q in labels) + " |")
        by_width = {}
        for name, peaks in memory.items():
            kind, size = name.rsplit("-", 1)
            by_width.setdefault((kind, size.split("x")[0]), set()).update(peaks.values())
        constant = all(len(values) == 1 for values in by_width.values())
        out(f"\nJob memory constant in the height: {'yes' if constant else 'NO'}")

    out("\nEvery input (ms per sample, median and fastest; a batch's sample is all its jobs; bytes ours / "
        "libjpeg-turbo):\n")
    out("| form | input | q | ours ms | ours fastest | turbo ms | turbo fastest | ratio | ratio fastest | ours MP/s | "
        "ours bytes | turbo bytes |")
    out("|---|---|---|---|---|---|---|---|---|---|---|---|")
    for form in forms:
        for name, _, _, pixels in inputs:
            for q in labels:
                ours, turbo = figures[form][(name, q)]
                out(f"| {form} | {name} | {quality_title(q)} | {ours[0] * 1e3:.3f} | {ours[1] * 1e3:.3f} | "
                    f"{turbo[0] * 1e3:.3f} | {turbo[1] * 1e3:.3f} | {turbo[0] / ours[0]:.2f} | {turbo[1] / ours[1]:.2f} | "
                    f"{pixels / ours[0] / 1e6:.0f} | {ours[2]} | {turbo[2]} |")
    return "\n".join(lines) + "\n"


def main():
    args = parse_arguments()
    programs = Programs(args)
    forms = [f.strip() for f in args.forms.split(",") if f.strip()]
    for form in forms:
        if form not in programs.forms:
            sys.exit(f"unknown form {form}")
    inputs, memory_images = make_inputs(args)
    arguments = [argument for _, argument, _, _ in inputs]
    uses_wine = any(f.startswith("win32") for f in forms)
    if uses_wine:
        subprocess.run(programs.wine_run + ["--start"], check=True)
    try:
        count, differing = check_same_bytes(programs, forms, arguments, args.qualities)
        if differing:
            print("OUR FORMS WRITE DIFFERENT BYTES FOR: " + ", ".join(differing))
            return 1
        print(f"every form of ours wrote the same bytes for {count} streams", file=sys.stderr)
        figures = {}
        for form in forms:
            figures[form] = programs.run(form, arguments, args.qualities)
            print(f"{form} done", file=sys.stderr)
    finally:
        if uses_wine:
            subprocess.run(programs.wine_run + ["--stop"], check=False)
    memory = {}
    for (name, q), (ours, _) in programs.run("native", [path for _, path in memory_images], args.qualities,
                                             rounds=1).items():
        memory.setdefault(name, {})[q] = ours[3]
    os.makedirs(os.path.dirname(args.report), exist_ok=True)
    # The raw figures beside the report, for another look without another run.
    with open(os.path.splitext(args.report)[0] + ".json", "w") as f:
        json.dump({form: {f"{name}\t{q}": value for (name, q), value in figs.items()} for form, figs in figures.items()},
                  f, indent=0)
    publish(report(args, forms, inputs, memory, args.qualities, figures), args.report)
    return 0


if __name__ == "__main__":
    sys.exit(main())
