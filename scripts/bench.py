#!/usr/bin/env python3
"""Runs every benchmark beside its peer in one run and prints one table of medians.

  python3 scripts/bench.py [--build build] [--runs 5]

Rows: gray fax conversion of a 300 and a 600 dpi A4 page (ours vs the same steps
written directly with OpenCV, ImageMagick `convert` and libvips `vips` doing the same
crop, gray, bicubic scale, pad and PNG write; peak RSS beside OpenCV's); blank check and deskew of a 200 dpi A4
sheet (ours vs OpenCV's minAreaRect and HoughLinesP recipes with warpAffine);
stack sheets turned upright (ours vs `tesseract --psm 0`) and faint or tinted pages
darkened (ours vs OpenCV's adaptive threshold), with the share of sheets turned right and
what a 50 % threshold leaves of strokes and paper; a 600 dpi
colour scan of SANE's test backend (our scan thread vs `scanimage --format=png`); a 10-sheet feeder stack at 200 dpi sent as a gray fax, seconds
per page (our scan thread vs `scanimage --batch`) and pages per minute from scan to fax page
with every sheet step on (vs darkening and turning upright off), and the peak memory of stacks of 10, 30
and 60 A4 letters from scan to fax page (against the goal of 48 MiB, beside `scanimage --batch`,
with the orientation worker's own peak); the local scanner's row while a network host
accepts and never answers (local backends listed apart vs one listing of every backend); a 50 MB upload to the local fax service (our client vs
curl, with peak memory); the peak memory of print answers with inline pages at, within
and just over the page limit (against the page plus 64 MiB); a print request of a 3-page document to the job completed at the
printer (a private cupsd with an IPP Everywhere printer, ours vs `lp` of the same sheets as a PDF); the time from a state sent by the agent's side of the socket
to the page's callback in the real browser and the CPU an idle agent with one idle page
uses, the same latency through the extension in
Chromium and Firefox with the first call including the native host's start.
"""

import argparse
import os
import re
import resource
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def timed(command, **kwargs):
    """Wall seconds of one run of a command, which must succeed."""
    started = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)
    return time.perf_counter() - started


def timed_with_peak(command):
    """Wall seconds and peak RSS (MiB) of one run of a command, which must succeed, the
    peak from the kernel's own count for that one child."""
    started = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    seconds = time.perf_counter() - started
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise subprocess.CalledProcessError(child.returncode, command)
    return seconds, usage.ru_maxrss / 1024.0


def median_of(runs, command, **kwargs):
    return statistics.median(timed(command, **kwargs) for _ in range(runs))


def peak_rss_mb_of_children():
    return resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024.0


class Table:
    def __init__(self):
        self.rows = []

    def add(self, task, ours, peer, theirs, unit="s", note=""):
        self.rows.append((task, ours, peer, theirs, unit, note))
        print("  %s: ours %.3f %s, %s %.3f %s" % (task, ours, unit, peer, theirs, unit), flush=True)

    def show(self):
        header = ("task", "ours", "peer", "peer value", "peer / ours", "note")
        lines = [header]
        for task, ours, peer, theirs, unit, note in self.rows:
            lines.append((task, "%.3f %s" % (ours, unit), peer, "%.3f %s" % (theirs, unit),
                          "%.2f" % (theirs / ours if ours else float("nan")), note))
        widths = [max(len(str(line[i])) for line in lines) for i in range(len(header))]
        out = []
        for n, line in enumerate(lines):
            out.append("| " + " | ".join(str(cell).ljust(widths[i]) for i, cell in enumerate(line)) + " |")
            if n == 0:
                out.append("|" + "|".join("-" * (w + 2) for w in widths) + "|")
        print("\n".join(out))


def conversion(build, runs, table, work):
    tool = os.path.join(build, "tests", "bench_imageprocessor", "bench_imageprocessor")
    for dpi, (width, height) in ((300, (2480, 3508)), (600, (4960, 7016))):
        page = os.path.join(work, "page%d.png" % dpi)
        subprocess.run([tool, "page", str(width), str(height), page], check=True)
        k = dpi / 203.0
        crop_w, crop_h = min(width, int(k * 1678)), min(height, int(k * 2373))
        ours_command = [tool, "convert", page, os.path.join(work, "ours.png"), str(dpi)]
        steps_command = [tool, "opencv", page, os.path.join(work, "steps.png"), str(dpi)]
        # Alternating runs, so that the load of the machine falls on both alike.
        ours_runs, steps_runs, ours_peaks, steps_peaks = [], [], [], []
        for _ in range(runs):
            seconds, peak = timed_with_peak(ours_command)
            ours_runs.append(seconds)
            ours_peaks.append(peak)
            seconds, peak = timed_with_peak(steps_command)
            steps_runs.append(seconds)
            steps_peaks.append(peak)
        ours = statistics.median(ours_runs)
        steps_median = statistics.median(steps_runs)
        ours_peak, steps_peak = max(ours_peaks), max(steps_peaks)
        magick = median_of(runs, [
            "convert", page, "-crop", "%dx%d+0+0" % (crop_w, crop_h), "+repage", "-colorspace", "Gray",
            "-filter", "Catrom", "-resize", "1678x2373!", "-background", "white", "-gravity", "NorthWest",
            "-extent", "1678x2373", "-define", "png:compression-level=9", "-define",
            "png:compression-strategy=3", "-units", "Undefined", "-density", "203", "-depth", "8",
            "-type", "Grayscale", os.path.join(work, "magick.png")])
        steps = [
            ["vips", "crop", page, "t1.v", "0", "0", str(crop_w), str(crop_h)],
            ["vips", "colourspace", "t1.v", "t2.v", "b-w"],
            ["vips", "resize", "t2.v", "t3.v", str(1 / k), "--kernel", "cubic"],
            ["vips", "gravity", "t3.v", "t4.v", "north-west", "1678", "2373", "--extend", "white"],
            ["vips", "pngsave", "t4.v", "vips.png", "--compression", "9", "--strip"],
        ]

        def vips_once():
            started = time.perf_counter()
            for step in steps:
                subprocess.run(step, check=True, cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            return time.perf_counter() - started

        vips = statistics.median(vips_once() for _ in range(runs))
        task = "gray fax page %d dpi A4" % dpi
        table.add(task, ours, "OpenCV's own steps", steps_median,
                  note="ours / OpenCV %.2f (same program, same PNG settings); peak RSS %.0f vs %.0f MiB (%.2f x)"
                  % (ours / steps_median, ours_peak, steps_peak, ours_peak / steps_peak))
        table.add(task, ours, "ImageMagick convert", magick)
        table.add(task, ours, "vips (5 steps)", vips)


def imaging_rows(build, command, runs, table, work, suffix):
    """The rows bench_imageprocessor prints for one of its subcommands."""
    tool = os.path.join(build, "tests", "bench_imageprocessor", "bench_imageprocessor")
    output = subprocess.run([tool, command, str(runs)], check=True, capture_output=True, text=True,
                            cwd=work).stdout
    for line in output.splitlines():
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        if len(cells) != 8 or not re.match(r"^[\d.]+$", cells[1]):
            continue
        task, ours, ours_cpu, steps, theirs, theirs_cpu, _, result = cells
        note = "CPU %.3f s vs %.3f s" % (float(ours_cpu) / 1000.0, float(theirs_cpu) / 1000.0)
        if result:
            note += "; result (ours, peer): " + result
        table.add(task + suffix, float(ours) / 1000.0, steps, float(theirs) / 1000.0, note=note)


def sheets(build, runs, table, work):
    """Blank check and deskew of a 200 dpi A4 sheet beside OpenCV's building blocks."""
    imaging_rows(build, "sheets", max(runs, 9), table, work, ", 200 dpi A4")


def pages(build, runs, table, work):
    """Stack sheets turned upright (beside Tesseract's command line) and faint ink darkened
    (beside OpenCV's adaptive threshold), with the quality each reaches."""
    imaging_rows(build, "pages", max(runs, 9), table, work, "")


def scan(build, runs, table, work):
    tool = os.path.join(build, "tests", "bench_scanner", "bench_scanner")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    ours, peer, peaks = [], [], []
    for _ in range(runs):
        output = subprocess.run([tool], check=True, capture_output=True, text=True, cwd=work, env=env).stdout
        mine = re.search(r"^scanner \(scan thread, JPEG\):\s*([\d.]+) s.*?([\d.]+) MB \(([\d.]+) x page\)",
                         output, re.M)
        theirs = re.search(r"^scanimage \(PNG\):\s*([\d.]+) s.*?([\d.]+) MB", output, re.M)
        ours.append(float(mine.group(1)))
        peaks.append((float(mine.group(2)), float(mine.group(3)), float(theirs.group(2))))
        peer.append(float(theirs.group(1)))
    top = max(peaks)
    table.add("600 dpi colour scan 200x200 mm, test backend", statistics.median(ours),
              "scanimage --format=png", statistics.median(peer),
              note="peak %.0f MB above idle (%.2f x page) vs %.0f MB" % top)


def feeder(build, runs, table, work):
    tool = os.path.join(build, "tests", "bench_scanner", "bench_feeder")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    ours, peer, flow, judged, plain = [], [], [], [], []
    for _ in range(runs):
        output = subprocess.run([tool], check=True, capture_output=True, text=True, cwd=work, env=env).stdout
        ours.append(float(re.search(r"^scanner \(scan thread, PNG pages\):\s*([\d.]+) s", output, re.M).group(1)))
        peer.append(float(re.search(r"^scanimage --batch \(PNG pages\):\s*([\d.]+) s", output, re.M).group(1)))
        rates = re.search(r"^scan to fax page \(pipeline\):\s*([\d.]+) pages per minute\n"
                          r".*?([\d.]+) pages per minute\n.*?([\d.]+) pages per minute", output, re.M | re.S)
        flow.append(float(rates.group(1)))
        judged.append(float(rates.group(2)))
        plain.append(float(rates.group(3)))
    table.add("10-sheet feeder stack, gray fax, 200 dpi, per page", statistics.median(ours),
              "scanimage --batch --format=png", statistics.median(peer), note="test backend, 200x200 mm sheets")
    table.add("same stack, scan to fax page, every sheet step on", statistics.median(flow),
              "ours, darkening and turning off", statistics.median(judged), unit="pages/min",
              note="every sheet step off: %.0f pages/min" % statistics.median(plain))
    stack = os.path.join(build, "tests", "bench_scanner", "bench_feederstack")
    for sheets in (10, 30, 60):
        peaks, peer, per_page, worker = [], [], [], []
        # One process per stack: each high-water mark is that stack's own.
        for _ in range(runs):
            output = subprocess.run([stack, str(sheets)], check=True, capture_output=True, text=True, cwd=work,
                                    env=env).stdout
            mine = re.search(r"^ours \(scan to fax page\): peak above start\s*([\d.]+) MiB,\s*([\d.]+) s.*"
                             r"orientation worker peak (-?[\d.]+) MiB", output, re.M)
            theirs = re.search(r"^scanimage --batch \(PNG\): peak above start\s*(-?[\d.]+) MiB", output, re.M)
            peaks.append(float(mine.group(1)))
            per_page.append(float(mine.group(2)))
            worker.append(float(mine.group(3)))
            peer.append(float(theirs.group(1)))
        table.add("feeder stack, %d A4 sheets 200 dpi, peak RSS" % sheets, max(peaks), "+48 MiB (goal)", 48,
                  unit="MiB", note="peak above start, ours in-process (VmHWM - VmRSS) scan to fax page at %.3f s/page, "
                  "beside it the orientation worker's own VmHWM %.1f MiB (while the stack lasts); "
                  "scanimage --batch: its ru_maxrss minus that of a run opening the device only, %.1f MiB"
                  % (statistics.median(per_page), max(worker), max(peer)))


def silent_host(build, runs, table, work):
    """The local scanner's row while a network host never answers. The one listing of every
    backend ends only at its deadline, without the local row, so it is measured once."""
    tool = os.path.join(build, "tests", "bench_scanner", "bench_silenthost")
    apart, once = [], None
    for run in range(runs):
        command = [tool] if run == 0 else [tool, "--apart-only"]
        output = subprocess.run(command, check=True, capture_output=True, text=True, cwd=work).stdout
        apart.append(float(re.search(r"^local backends apart: local row after ([\d.]+) s", output, re.M).group(1)))
        once = once or re.search(r"^every backend in one listing: local row after ([\d.]+) s \((.*)\)", output, re.M)
    table.add("local scanner's row, network host silent", statistics.median(apart),
              "one listing of every backend (before)", float(once.group(1)),
              note="before: local row %s at the listing deadline" % once.group(2))


def upload(build, runs, table, work):
    tool = os.path.join(build, "tests", "bench_soap", "bench_soap_upload")
    ours_s, curl_s, peaks = [], [], []
    for _ in range(runs):
        output = subprocess.run([tool, "50"], check=True, capture_output=True, text=True, cwd=work).stdout
        ours = re.search(r"agent client:\s*([\d.]+) s.*peak during upload ([\d.]+) MB", output)
        curl = re.search(r"curl:\s*([\d.]+) s", output)
        ours_s.append(float(ours.group(1)))
        peaks.append(float(ours.group(2)))
        curl_s.append(float(curl.group(1)))
    table.add("50 MB upload to the local service", statistics.median(ours_s), "curl",
              statistics.median(curl_s), note="our peak RSS %.1f MB" % max(peaks))


def printing(build, runs, table, work):
    """A print request to the job completed at the printer, on a private print scheduler."""
    tool = os.path.join(build, "tests", "bench_print", "bench_print")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    output = subprocess.run([tool, str(max(runs, 3))], check=True, capture_output=True, text=True, cwd=work,
                            env=env).stdout
    ours = float(re.search(r"^agent \(3 pages, request to completed\):\s*([\d.]+) s", output, re.M).group(1))
    peer = float(re.search(r"^lp \(same 3 sheets as PDF, to completed\):\s*([\d.]+) s", output, re.M).group(1))
    table.add("print request -> job completed at the printer, 3 pages", ours, "lp of the same sheets", peer,
              note="cupsd + ippeveprinter on loopback; ours includes the dialog and the layout")


def print_answer(build, runs, table, work):
    """Peak memory of the client while it reads a print answer of inline pages (one at the
    page limit, one just over it, four within it, two over it), beside the goal of the
    page plus 64 MiB."""
    tool = os.path.join(build, "tests", "bench_soap", "bench_soap_print")
    peaks = {}
    for _ in range(runs):
        output = subprocess.run([tool], check=True, capture_output=True, text=True, cwd=work).stdout
        for what, page, peak in re.findall(
                r"inline print answer, (.+?) \(page ([\d.]+) MiB.*?peak above start ([\d.]+) MiB", output):
            peaks.setdefault((what, float(page)), []).append(float(peak))
    for (what, page), values in peaks.items():
        table.add("print answer, inline, %s, peak RSS" % what, max(values), "page + 64 MiB (goal)", page + 64,
                  unit="MiB", note="in-process peak above start, as the upload row")


def plugin(build, runs, table, work):
    """Scan states from the scripted peer on the agent's socket to the page's callback, and
    the CPU an idle agent with one idle page uses."""
    sys.path.insert(0, os.path.join(ROOT, "tests", "bench_plugin"))
    import bench_plugin
    figures = bench_plugin.latency(build, work, max(runs, 5))
    table.add("state on the agent's socket -> page callback", figures["median"] / 1000.0,
              "max over %d states" % figures["states"], figures["max"] / 1000.0,
              note="handed to the page as it arrives")
    cpu = bench_plugin.idle_cpu(build, work, 60)
    table.add("idle agent + page, CPU per 10 min", cpu["browser"] + cpu["agent"], "agent alone", cpu["agent"],
              note="measured over 60 s, browser process with the plug-in + agent")


def browsers(build, runs, table, work):
    """The same latency through the extension and its native messaging host."""
    sys.path.insert(0, os.path.join(ROOT, "tests", "bench_webext"))
    import bench_webext
    import browsersession
    for browser in ("chromium", "firefox"):
        if not browsersession.available(browser):
            continue
        figures = bench_webext.measure(build, browser, max(runs, 5))
        table.add("state -> page callback, %s extension" % browser, figures["median"] / 1000.0,
                  "max over %d states" % figures["states"], figures["max"] / 1000.0, note="pushed as it arrives")
        table.add("first DoScan incl. host start, %s" % browser, figures["first_call"] / 1000.0,
                  "from the page's start", figures["from_start"] / 1000.0,
                  note="-> request at the agent; browser started up")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    table = Table()
    with tempfile.TemporaryDirectory(prefix="zemko-bench.") as work:
        for name, section in (("conversion", conversion), ("sheets", sheets), ("pages", pages), ("scan", scan), ("feeder", feeder),
                              ("silent host", silent_host), ("upload", upload), ("print answer", print_answer),
                              ("printing", printing), ("plugin", plugin), ("browsers", browsers)):
            print("[%s]" % name, flush=True)
            section(build, args.runs, table, work)
    print()
    table.show()
    return 0


if __name__ == "__main__":
    sys.exit(main())
