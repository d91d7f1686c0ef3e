#!/usr/bin/env python3
"""Figures of the plug-in in the real test browser:
- latency: the time from a scan state sent on the agent's socket by the scripted peer
  to the page's callback (median and maximum);
- idle CPU: the processor time the browser process (with the plug-in) and the real
  agent use while one page holds a connected, idle element, over --seconds and scaled
  to ten minutes.

  python3 tests/bench_plugin/bench_plugin.py [--build build] [--rounds 5] [--seconds 60]

Uses /tmp/zemkosocket and needs X: run it alone (or in a private mount namespace)
under xvfb-run.
"""

import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HERE = os.path.join(ROOT, "tests", "bench_plugin")
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import zemkostack  # noqa: E402


def page_environment(work):
    """A scratch home whose settings allow the local benchmark pages and a SANE without scanners."""
    config = os.path.join(work, "config")
    sane = os.path.join(work, "sane")
    os.makedirs(os.path.join(config, "zemko"), exist_ok=True)
    os.makedirs(sane, exist_ok=True)
    with open(os.path.join(config, "zemko", "agent.conf"), "w") as settings:
        settings.write("[General]\nallowed-origins=file://\n")
    with open(os.path.join(sane, "dll.conf"), "w"):
        pass
    env = dict(os.environ, HOME=work, XDG_CONFIG_HOME=config, SANE_CONFIG_DIR=sane, QT_QPA_PLATFORM="xcb")
    return env


def browser_command(build, plugins, page, query, seconds):
    return [os.path.join(build, "tests", "plugin", "zemkotestbrowser"), os.path.join(build, "tests", "plugin", plugins),
            "file://%s?%s" % (os.path.join(HERE, page), query), str(seconds)]


def latency(build, work, rounds):
    """Milliseconds from each scan state on the socket to its callback: median, max, count."""
    zemkostack.kill_agents(os.path.join(build, "agent", "agentzemko"))
    peer_log = os.path.join(work, "peer.log")
    env = dict(page_environment(work), ZEMKO_PEER_LOG=peer_log, ZEMKO_PEER_STEP_MS="150",
               ZEMKO_PEER_LIFETIME="120")
    peer = subprocess.Popen([os.path.join(build, "tests", "plugin", "zemkopeer")], env=env)
    try:
        time.sleep(0.5)
        output = subprocess.run(browser_command(build, "plugins-peeragent", "latency.html", "rounds=%d" % rounds, 120),
                                env=env, capture_output=True, text=True, timeout=150).stdout
    finally:
        peer.terminate()
        peer.wait()
    sent = [int(m.group(1)) for m in re.finditer(r"kind=100 state=\d+ at=(\d+)", zemkostack.read_text(peer_log))]
    received = [int(m.group(1)) for m in re.finditer(r"CALLBACK \d+ (\d+)", output)]
    if len(sent) != len(received) or not sent:
        raise RuntimeError("latency: %d states sent, %d callbacks" % (len(sent), len(received)))
    delays = [got - at for at, got in zip(sent, received)]
    return {"median": statistics.median(delays), "max": max(delays), "states": len(delays)}


def thread_cpu_seconds(pid):
    """Time on the processor so far of each thread of a process, by thread name, to the
    nanosecond (the tick counts of /proc/<pid>/stat are too coarse for an idle minute)."""
    times = {}
    task = "/proc/%d/task" % pid
    for tid in os.listdir(task):
        name = "%s %s" % (zemkostack.read_text("%s/%s/comm" % (task, tid)).strip(), tid)
        ran = zemkostack.read_text("%s/%s/schedstat" % (task, tid)).split()
        if ran:
            times[name] = int(ran[0]) / 1e9
    return times


def wait_for(predicate, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    return predicate()


def idle_cpu(build, work, seconds):
    """CPU seconds of the browser and of the agent it started while idle, per ten minutes."""
    agent_program = os.path.join(build, "agent", "agentzemko")
    zemkostack.kill_agents(agent_program)
    out_path = os.path.join(work, "idle.out")
    with open(out_path, "w") as out:
        browser = subprocess.Popen(browser_command(build, "plugins-realagent", "idle.html", "", seconds + 60),
                                   env=page_environment(work), stdout=out, stderr=subprocess.STDOUT)
    try:
        if not wait_for(lambda: "CONNECTED" in zemkostack.read_text(out_path), 30):
            raise RuntimeError("idle: the page did not connect: %s" % zemkostack.read_text(out_path)[-2000:])
        agents = zemkostack.pids_running(agent_program)
        if len(agents) != 1:
            raise RuntimeError("idle: %d agents run" % len(agents))
        # The agent's start-up and the page's load are over before the count begins.
        time.sleep(5)
        pids = {"browser": browser.pid, "agent": agents[0]}
        before = {name: thread_cpu_seconds(pid) for name, pid in pids.items()}
        time.sleep(seconds)
        after = {name: thread_cpu_seconds(pid) for name, pid in pids.items()}
    finally:
        browser.terminate()
        browser.wait()
        zemkostack.kill_agents(agent_program)
    scale = 600.0 / seconds
    threads = {}
    for name in pids:
        for thread, ran in after[name].items():
            threads["%s: %s" % (name, thread)] = (ran - before[name].get(thread, 0.0)) * scale
    figures = {name: sum(v for k, v in threads.items() if k.startswith(name + ":")) for name in pids}
    figures["threads"] = threads
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--threads", type=int, default=8, help="busiest threads to list")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    with tempfile.TemporaryDirectory(prefix="zemko-bench-plugin.") as work:
        figures = latency(build, work, args.rounds)
        print("state on the agent's socket -> page callback: median %d ms, max %d ms over %d states"
              % (figures["median"], figures["max"], figures["states"]), flush=True)
        cpu = idle_cpu(build, work, args.seconds)
        print("idle agent and page, CPU per 10 minutes (measured over %d s): browser with plug-in %.3f s, "
              "agent %.3f s, together %.3f s" % (args.seconds, cpu["browser"], cpu["agent"],
                                                 cpu["browser"] + cpu["agent"]), flush=True)
        busiest = sorted(cpu["threads"].items(), key=lambda item: -item[1])[:args.threads]
        for thread, used in busiest:
            print("  %-40s %.3f s per 10 minutes" % (thread, used))
    return 0


if __name__ == "__main__":
    sys.exit(main())
