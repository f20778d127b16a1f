#!/usr/bin/python3
"""The budget tiling's quality against the best table a user makes today within the same bytes.

  bench/budget_quality.py --cli build/tesselka-cli --table build/budget_table \\
      --work /tmp/bq PICTURE...

"The best today" for a budget: over every --color-merge 0..7, the picture shrunk by k (a box
filter) drawn with k x k cells, with and without --exact and --no-cell-size, the best PSNR whose
file, as tesselka-cli writes it, fits the budget. The budget tiling's table is written by
budget_table (the engine's table pass and file writer), with the default text options, with
--no-cell-size, and with --compact (whose bytes budget_table counts; its file, with every cell's
size, draws the same). Both are measured the same way: the file is read back as a browser places its
cells, each pixel takes its cell's colour, and the drawn picture is compared with the picture:
PSNR over the three channels, and the mean CIEDE2000 colour difference. Prints a Markdown table
per picture and budget, and the median and least gain.

With --browser CHROMIUM, today's tables are measured as that Chromium draws them instead (the
tables of the merges are often drawn distorted; the budget tiling's draw exactly in every
browser, as the browser tests prove): the best is then the best drawing.
"""
import argparse
import concurrent.futures
import json
import os
import re
import statistics
import subprocess
import sys

import numpy as np
from PIL import Image
from skimage.color import deltaE_ciede2000, rgb2lab

CELL = re.compile(r"<TD([^>]*)>", re.IGNORECASE)
ATTRIBUTE = re.compile(r'(BGCOLOR|COLSPAN|ROWSPAN)="?#?([0-9A-Fa-f]+)"?', re.IGNORECASE)


def drawn(path):
    """The picture a table file draws: one colour per slot of its grid (the HTML table model)."""
    with open(path, "rb") as f:
        lines = f.read().decode("ascii").split("\r\n")
    rows = [line for line in lines if line.upper().startswith("<TR>")]
    cells = []
    for row in rows:
        parsed = []
        for m in CELL.finditer(row):
            attrs = {k.upper(): v for k, v in ATTRIBUTE.findall(m.group(1))}
            color = attrs.get("BGCOLOR", "FFFFFF")  # a transparent cell shows the white page
            parsed.append((int(attrs.get("COLSPAN", "1")), int(attrs.get("ROWSPAN", "1")),
                           tuple(int(color[i:i + 2], 16) for i in (0, 2, 4))))
        cells.append(parsed)
    height = len(rows)
    width = sum(c for c, _, _ in cells[0])
    picture = np.zeros((height, width, 3), np.uint8)
    taken = np.zeros((height, width), bool)
    for y, parsed in enumerate(cells):
        x = 0
        for c, r, color in parsed:
            while x < width and taken[y, x]:
                x += 1
            picture[y:y + r, x:x + c] = color
            taken[y:y + r, x:x + c] = True
            x += c
    return picture


def measure(picture, table, k=1, ky=None):
    """PSNR and mean CIEDE2000 of a drawn table (each slot k x ky pixels) against the picture."""
    h, w, _ = picture.shape
    big = np.repeat(np.repeat(table, ky or k, axis=0), k, axis=1)[:h, :w]
    error = np.mean((big.astype(np.float64) - picture.astype(np.float64)) ** 2)
    psnr = float("inf") if error == 0 else 10 * np.log10(255.0 ** 2 / error)
    de = float(np.mean(deltaE_ciede2000(rgb2lab(picture), rgb2lab(big))))
    return psnr, de


def shrink(picture, k):
    """The picture shrunk by k: each k x k block (smaller at the right and bottom) its mean."""
    h, w, _ = picture.shape
    hh, ww = -(-h // k), -(-w // k)
    out = np.zeros((hh, ww, 3), np.uint8)
    for j in range(hh):
        for i in range(ww):
            block = picture[j * k:(j + 1) * k, i * k:(i + 1) * k].reshape(-1, 3)
            out[j, i] = np.floor(block.mean(axis=0) + 0.5)
    return out


def run(command):
    return subprocess.run(command, check=False, capture_output=True, text=True)


def baseline(args, name, picture, most):
    """Every configuration of today's options whose file fits `most` bytes: (bytes, psnr, de,
    configuration)."""
    found = []
    k = 1
    while k <= 64:
        small = shrink(picture, k)
        source = os.path.join(args.work, f"{name}-k{k}.png")
        Image.fromarray(small).save(source)
        jobs = []
        for merge in range(8):
            for exact in (False, True):
                for bare in (False, True):
                    out = os.path.join(args.work, f"{name}-k{k}-m{merge}-e{int(exact)}-n{int(bare)}.html")
                    command = [args.cli, "-q", "--width", str(k), "--height", str(k),
                               "--color-merge", str(merge), "-o", out, source]
                    if exact:
                        command.append("--exact")
                    if bare:
                        command.append("--no-cell-size")
                    config = f"k={k} merge={merge}" + (" exact" if exact else "") + (" no-cell-size" if bare else "")
                    jobs.append((command, out, config))
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            results = list(pool.map(lambda job: (run(job[0]), job), jobs))
        for result, (command, out, config) in results:
            if result.returncode != 0:
                sys.exit(f"{' '.join(command)}: {result.stderr}")
            size = os.path.getsize(out)
            if size <= most:
                psnr, de = measure(picture, drawn(out), k)
                found.append((size, psnr, de, config))
            os.remove(out)
        os.remove(source)
        # Once every configuration fits the smallest budget, a larger k only draws worse.
        sizes = [s for s, _, _, c in found if c.startswith(f"k={k} ")]
        if len(sizes) == len(jobs) and max(sizes) <= args.least:
            break
        k += 1
    return found


def chromium_drawing(args, picture, html):
    """The picture Chromium draws of a table file, at the picture's size (the table at the top
    left of a page of margin 0, cut to the picture's width and height as measure() cuts)."""
    h, w, _ = picture.shape
    page = os.path.join(args.work, "drawn-page.html")
    shot = os.path.join(args.work, "drawn-shot.png")
    with open(html, "rb") as f:
        table = f.read()
    with open(page, "wb") as f:
        f.write(b'<html><body style="margin:0;background:#FF00FF">' + table + b"</body></html>")
    command = [args.browser, "--headless", "--disable-gpu", "--no-first-run", "--hide-scrollbars",
               "--force-device-scale-factor=1", "--force-color-profile=srgb",
               f"--user-data-dir={os.path.join(args.work, 'chromium-profile')}",
               f"--window-size={w + 100},{h + 100}", f"--screenshot={shot}", "file://" + page]
    if os.geteuid() == 0:
        command.append("--no-sandbox")  # Chromium refuses its sandbox as root
    result = run(command)
    if result.returncode != 0 or not os.path.exists(shot):
        sys.exit(f"{args.browser}: no screenshot: {result.stderr}")
    drawn = np.asarray(Image.open(shot).convert("RGB"))[:h, :w]
    os.remove(shot)
    return drawn


def drawn_best(args, name, picture, fitting, cache):
    """The best of today's tables as Chromium draws them: the configurations in the order of their
    PSNR in the table model, each drawn, until the next one's PSNR in the model is no better than
    the best drawn so far (a browser draws a table as its model says, or worse: the tables of
    --exact exactly, those of the merges often distorted). `cache` keeps each configuration's
    drawn PSNR and ΔE00, which depend on the picture alone."""
    best = None
    for size, model, _, config in sorted(fitting, key=lambda f: -f[1]):
        if best is not None and model <= best[1]:
            break
        if config not in cache:
            fields = dict(item.split("=") for item in config.split() if "=" in item)
            k = int(fields["k"])
            source = os.path.join(args.work, f"{name}-drawn.png")
            out = os.path.join(args.work, f"{name}-drawn.html")
            Image.fromarray(shrink(picture, k)).save(source)
            command = [args.cli, "-q", "--width", str(k), "--height", str(k),
                       "--color-merge", fields["merge"], "-o", out, source]
            command += ["--exact"] * ("exact" in config.split())
            command += ["--no-cell-size"] * ("no-cell-size" in config)
            result = run(command)
            if result.returncode != 0:
                sys.exit(f"{' '.join(command)}: {result.stderr}")
            drawing = chromium_drawing(args, picture, out)
            os.remove(out)
            os.remove(source)
            cache[config] = measure(picture, drawing)
        psnr, de = cache[config]
        if best is None or psnr > best[1]:
            best = (size, psnr, de, config)
    return best


def budget_table(args, picture, path, name, budget, options):
    out = os.path.join(args.work, f"{name}-budget-{budget}.html")
    result = run([args.table, *options, str(budget), path, out])
    if result.returncode != 0:
        return None
    fields = result.stdout.split()
    stats = dict(zip(fields[0::2], fields[1::2]))
    kx, ky = (int(v) for v in stats["block"].split("x"))
    psnr, de = measure(picture, drawn(out), kx, ky)
    os.remove(out)
    return int(stats["bytes"]), psnr, de, float(stats["seconds"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--table", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--budgets", default="50000,100000,200000")
    parser.add_argument("--jobs", type=int, default=6)
    parser.add_argument("--browser", help="measure today's tables as this Chromium draws them")
    parser.add_argument("pictures", nargs="+")
    args = parser.parse_args()
    budgets = [int(b) for b in args.budgets.split(",")]
    args.least = min(budgets)
    os.makedirs(args.work, exist_ok=True)

    print("| picture | budget | best today: PSNR, ΔE00, bytes, options | budget tiling: PSNR, ΔE00, bytes | gain | "
          "--no-cell-size: PSNR, ΔE00, bytes | gain | --compact: PSNR, ΔE00, bytes | gain |")
    print("|---|---|---|---|---|---|---|---|---|")
    gains, bare_gains, compact_gains, de_wins, cases = [], [], [], 0, 0
    # The gains against the best today made with the same text options: cells with their sizes
    # against the default text options' tiling, --no-cell-size against its own.
    same_gains, same_bare_gains = [], []
    for path in args.pictures:
        name = os.path.splitext(os.path.basename(path))[0]
        picture = np.asarray(Image.open(path).convert("RGB"))
        # Today's tables depend on the picture alone: kept in the work folder for the next run.
        cache = os.path.join(args.work, f"{name}-today.json")
        if os.path.exists(cache):
            with open(cache) as f:
                found = [tuple(entry) for entry in json.load(f)]
        else:
            found = baseline(args, name, picture, max(budgets))
            with open(cache, "w") as f:
                json.dump(found, f)
        drawn_cache_path = os.path.join(args.work, f"{name}-drawn.json")
        drawn_cache = {}
        if args.browser and os.path.exists(drawn_cache_path):
            with open(drawn_cache_path) as f:
                drawn_cache = {k: tuple(v) for k, v in json.load(f).items()}
        for budget in budgets:
            fitting = [f for f in found if f[0] <= budget]
            best = max(fitting, key=lambda f: f[1]) if fitting else None
            if args.browser and fitting:
                best = drawn_best(args, name, picture, fitting, drawn_cache)
                with open(drawn_cache_path, "w") as f:
                    json.dump(drawn_cache, f)
            mine = budget_table(args, picture, path, name, budget, [])
            bare = budget_table(args, picture, path, name, budget, ["--no-cell-size"])
            compact = budget_table(args, picture, path, name, budget, ["--compact"])
            today = f"{best[1]:.2f} dB, {best[2]:.2f}, {best[0]}, {best[3]}" if best else "none fits"
            cells = [name, str(budget), today]
            for result, into in ((mine, gains), (bare, bare_gains), (compact, compact_gains)):
                if result is None:
                    cells += ["smallest table too large", ""]
                    continue
                cells.append(f"{result[1]:.2f} dB, {result[2]:.2f}, {result[0]}")
                if best and np.isfinite(best[1]):
                    into.append(result[1] - best[1])
                    cells.append(f"{result[1] - best[1]:+.2f} dB")
                else:
                    cells.append("" if best is None else "both exact" if np.isinf(result[1]) else "")
            if best and mine and np.isfinite(best[1]):
                cases += 1
                de_wins += mine[2] < best[2]
            for result, bare_options, into in ((mine, False, same_gains),
                                               (bare, True, same_bare_gains)):
                same = [f for f in fitting if ("no-cell-size" in f[3]) == bare_options]
                if result and same:
                    top = (drawn_best(args, name, picture, same, drawn_cache) if args.browser
                           else max(same, key=lambda f: f[1]))
                    if np.isfinite(top[1]):
                        into.append(result[1] - top[1])
            if args.browser:
                with open(drawn_cache_path, "w") as f:
                    json.dump(drawn_cache, f)
            print("| " + " | ".join(cells) + " |", flush=True)
    if gains:
        print(f"\nDefault text options: median gain {statistics.median(gains):+.2f} dB, least "
              f"{min(gains):+.2f} dB over {len(gains)} cases; mean ΔE00 lower in {de_wins} of {cases}.")
    for label, values in (("--no-cell-size", bare_gains), ("--compact", compact_gains),
                          ("Against the best today with the same text options, the default",
                           same_gains),
                          ("Against the best today with the same text options, --no-cell-size",
                           same_bare_gains)):
        if values:
            print(f"{label}: median gain {statistics.median(values):+.2f} dB, least "
                  f"{min(values):+.2f} dB over {len(values)} cases.")


if __name__ == "__main__":
    main()
