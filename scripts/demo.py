#!/usr/bin/env python3
"""The main job: the whole system on embedded defaults, as a user meets it.

With a display the demo page opens and the user clicks through it. Without one
(run under Xvfb by demo.sh) the page scans a gray and a colour page into a message
and prints a document by itself while the window driver answers the agent's
windows; then a summary is printed and the exit status tells whether it all happened.
"""

import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zemkostack  # noqa: E402

STEPS = "select,gray,color,print"
STEP_WORDS = {"select": "choosing the scanner", "gray": "scanning a gray page",
              "color": "scanning a colour page", "print": "printing"}


def describe_upload(stack, entry):
    path = stack.stored_file(entry)
    md5 = {True: "md5 matches", False: "md5 MISMATCH", None: "no md5"}[entry.get("md5Match")]
    try:
        info = zemkostack.png_info(path)
        dpi = info["phys"][0] if info["phys"] else "?"
        kind = "PNG %dx%d, %d-bit %s, %s dpi" % (info["width"], info["height"], info["depth"],
                                                 "gray" if info["color_type"] == 0 else "colour", dpi)
    except zemkostack.StackError:
        size = zemkostack.jpeg_size(path)
        kind = "JPEG %dx%d" % size if size else "unknown format"
    return "%s (%d bytes): %s, %s" % (entry.get("fileName"), entry.get("size", 0), kind, md5)


def summary(stack, verdict):
    print("\n=== Summary ===")
    print("States the page received:")
    states = stack.states()
    n = 0
    while n < len(states):
        kind, state, info, description = states[n]
        run = n
        while run + 1 < len(states) and states[run + 1][:2] == (kind, 4) and state == 4:
            run += 1
        if run > n:
            print("  %-6s %3d  upload progress %d%% .. %d%% (%d reports)" % (kind, 4, info, states[run][2], run - n + 1))
        else:
            print("  %-6s %3d  info %3d  %s" % (kind, state, info, description))
        n = run + 1
    uploads = stack.uploads()
    print("Pages the fax service stored (%d):" % len(uploads))
    for entry in uploads:
        print("  " + describe_upload(stack, entry))
    pdf = stack.printed_pdf()
    pages = zemkostack.pdf_pages(pdf) if os.path.exists(pdf) else 0
    print("Printed document: %s (%d pages)" % (pdf if pages else "none", pages))
    print("Page verdict: %s" % verdict)
    print("Working folder (settings, agent log, service store): %s" % stack.work)
    return uploads, pages


def explain_failure(stack, verdict, uploads, pages):
    """The last lines of a failed demo: the step, what was on the screen, where the logs are."""
    steps = [line.split(" ", 1)[1] for line in stack.console_lines() if line.startswith("STEP ")]
    if not steps:
        print("The demo page did not start its steps: %s." % verdict)
    elif verdict.endswith("PASS"):
        print("The page went through, but the service holds %d page(s) and the printed document has "
              "%d page(s)." % (len(uploads), pages))
    else:
        reason = verdict.replace("ZEMKO-RESULT FAIL ", "")
        if reason == "timeout":
            reason = "the page waited in vain for the agent to finish it"
        print("The demo stopped while %s: %s." % (STEP_WORDS.get(steps[-1], steps[-1]), reason))
    screenshot = stack.path("screen.png")
    shot = subprocess.run(["import", "-window", "root", screenshot], capture_output=True)
    windows = zemkostack.visible_windows()
    print("On the screen: %s%s." % (", ".join('"%s"' % w for w in windows) or "no window",
                                     " (picture: %s)" % screenshot if shot.returncode == 0 else ""))
    print("Logs: the agent's %s, the browser's %s, the fax service's %s."
          % (stack.path("agent.log"), stack.path("browser.err"), stack.path("service.log")))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", default=os.path.join(zemkostack.ROOT, "build"))
    parser.add_argument("--headless", action="store_true", help="drive the windows automatically")
    parser.add_argument("--browser", default="testbrowser", choices=["testbrowser", "chromium", "firefox"],
                        help="the test browser with the plug-in, or a current browser with the extension")
    args = parser.parse_args()
    if args.headless:
        with zemkostack.VirtualDisplay():
            return run(args)
    return run(args)


def run(args):
    with zemkostack.Stack(args.build, keep=True, browser=args.browser) as stack:
        zemkostack.kill_agents(stack.agent)
        print("Fax service on %s; browser: %s" % (stack.service_url(), args.browser))
        if not args.headless:
            print("Opening the demo page; close the browser window to end the demo.")
            stack.open_page(timeout=24 * 3600)
            stack.wait_page(timeout=None)
            summary(stack, "interactive")
            return 0

        driver = zemkostack.WindowDriver(stack)
        driver.start()
        stack.open_page(STEPS, timeout=600)
        status = stack.wait_page(timeout=660)
        driver.stop()
        verdict = next((line for line in stack.console_lines() if line.startswith("ZEMKO-RESULT")),
                       "no verdict (browser status %s)" % status)
        uploads, pages = summary(stack, verdict)
        print("Window driver: " + ", ".join(driver.actions))
        ok = (status == 0 and len(uploads) >= 2 and all(u.get("md5Match") for u in uploads) and pages > 0)
        if ok:
            print("DEMO PASSED")
            return 0
        print("DEMO FAILED")
        explain_failure(stack, verdict, uploads, pages)
        return 1


if __name__ == "__main__":
    sys.exit(main())
