#!/usr/bin/env python3
"""Figures of the page API in current browsers, against the scripted peer agent:
the time from a state record sent on the agent's socket to the page's callback
(median and maximum), and the first call: from the page's first DoScan, and from
the page's start (when the extension has the host started), to the request's
arrival at the agent. The page opens in a browser that has finished starting up
and has no host running yet, as when a user goes to the service's page.

  python3 tests/bench_webext/bench_webext.py [--build build] [--rounds 5] [chromium|firefox ...]

Uses /tmp/zemkosocket: run it alone (or in a private mount namespace).
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import time
import urllib.parse

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import zemkostack  # noqa: E402


# Time a browser is given to finish starting up (extensions, background) before
# the measured page opens.
WARM_UP_MS = 4000


def measure(build, browser, rounds):
    stack = zemkostack.Stack(build, browser=browser)
    try:
        stack.host = os.path.join(build, "tests", "webext", "noagent", "zemko-nmhost")
        zemkostack.kill_agents(stack.agent)
        peer_log = stack.path("peer.log")
        env = dict(stack.environment(), ZEMKO_PEER_LOG=peer_log, ZEMKO_PEER_STEP_MS="20", ZEMKO_PEER_LIFETIME="120")
        peer = subprocess.Popen([os.path.join(build, "tests", "plugin", "zemkopeer")], env=env)
        try:
            time.sleep(0.5)
            page = stack.site_url("pages/latency.html?rounds=%d" % rounds)
            stack.open_page(urls=[stack.site_url("pages/tabs.html?" + urllib.parse.urlencode(
                [("delay", WARM_UP_MS), ("open", page)]))])
            status = stack.wait_page(timeout=120)
        finally:
            peer.terminate()
            peer.wait()
        lines = stack.console_lines()
        log = zemkostack.read_text(peer_log)
    finally:
        stack.close()
    if status != 0:
        raise RuntimeError("%s: the page did not pass: %s" % (browser, lines[-5:]))
    sent = [int(m.group(1)) for m in re.finditer(r"kind=100 state=\d+ at=(\d+)", log)]
    first_sent = int(re.search(r"sent conn=\d+ kind=\d+ state=-?\d+ at=(\d+)", log).group(1))
    received = [int(line.split()[2]) for line in lines if line.startswith("CALLBACK ")]
    start = next(int(line.split()[1]) for line in lines if line.startswith("START "))
    call = next(int(line.split()[1]) for line in lines if line.startswith("CALL "))
    delays = [got - at for at, got in zip(sent, received)]
    if len(delays) != len(sent):
        raise RuntimeError("%s: %d states sent, %d callbacks" % (browser, len(sent), len(received)))
    return {"median": statistics.median(delays), "max": max(delays), "states": len(delays),
            "first_call": first_sent - call, "from_start": first_sent - start}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("browsers", nargs="*", default=["chromium", "firefox"])
    args = parser.parse_args()
    for browser in args.browsers:
        figures = measure(os.path.abspath(args.build), browser, args.rounds)
        print("%s: state -> page callback median %d ms, max %d ms over %d states; first call -> agent %d ms, "
              "page start -> agent %d ms" % (browser, figures["median"], figures["max"], figures["states"],
                                             figures["first_call"], figures["from_start"]), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
