#!/usr/bin/env bash
# Builds with clang's sanitizers and runs the tests under Xvfb as scripts/test.sh does.
#   scripts/sanitize.sh [ctest args]         AddressSanitizer + UndefinedBehaviorSanitizer, whole suite
#   scripts/sanitize.sh thread [ctest args]  ThreadSanitizer, the agent's tests
# Every process writes its reports under <build>/sanitizer-reports/, so that a report from a
# process no test waits for (the agent a plug-in started, say) fails the run as well.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
supp=$root/scripts/sanitizers

mode=address
if [ "${1:-}" = thread ]; then
  mode=thread
  shift
fi

if [ "$mode" = address ]; then
  build=${ZEMKO_ASAN_BUILD_DIR:-$root/build-asan}
  sanitizers=address,undefined
  targets=(all)
  # Building the Debian package from instrumented programs proves nothing about the package.
  skip='^package\.'
  # The dynamic type check probes memory through a pipe, which the test that leaves a single
  # free descriptor takes away: that test runs on its own, without that one check.
  apart='^PrintTest\.PageThatCannotBeStoredFailsTheWholeDocument$'
else
  build=${ZEMKO_TSAN_BUILD_DIR:-$root/build-tsan}
  sanitizers=thread
  # The agent's tests: everything that links the agent's library or starts the agent, the
  # browser extension's included (its native host starts the real agent).
  targets=(imageprocessor_tests ipcserver_tests foreign_client printer_tests cupsprint_tests scanner_tests scanflow_tests
           scanner_nosane_tests soap_upload_tests soap_print_tests statemachine_tests tray_tests
           agentstartup_tests agentzemko zemko-nmhost-realagent zemko-nmhost-noagent zemkopeer
           windows_xfwm4_tests windows_openbox_tests windows_mutter_tests traydesktop_tests focusholder)
  # The crash-line tests send SIGSEGV and SIGABRT from outside. ThreadSanitizer runs a handler
  # for these at once, even inside its own runtime, and its _exit then waits for a lock the
  # interrupted runtime holds: the agent hangs (sometimes) for a reason in the tool.
  skip='_NOT_BUILT$|^e2e\.|^package\.|^AgentStartup\.(CrashLine|LevelZero|LevelTwo)'
  apart=''
fi

reports=$build/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
# Some tests preload a small shim of their own (a slow sane_close, a failing send) in front of
# the instrumented program, so the runtime cannot insist on coming first.
export ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1:check_initialization_order=1:verify_asan_link_order=0"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="log_path=$reports/tsan:suppressions=$supp/tsan.supp:second_deadlock_stack=1"
# The window managers' packages bring Mesa's drivers and GStreamer's plug-ins along. Qt's GLX
# integration would load a driver that leaks and is unloaded before the report (its frames no longer
# readable), and QtWebKit's media support would fork GStreamer's plug-in scanner, which inherits the
# preloaded runtime. No test draws with GL or plays media.
export QT_XCB_GL_INTEGRATION=none
# Without a session bus, libdbus in the test browser would start one through dbus-launch, which
# inherits the preloaded runtime and reports what it keeps of its display. Tests that need a bus
# start their own.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$build/no-session-bus
mkdir -p "$build/no-gstreamer-plugins"
export GST_PLUGIN_SYSTEM_PATH_1_0=$build/no-gstreamer-plugins
runtime_dir=$(clang++ -print-runtime-dir)
export ZEMKO_BROWSER_PRELOAD=$runtime_dir/libclang_rt.asan-x86_64.so

bash "$root/scripts/setup.sh"
start=$(date +%s)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
  -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST \
  -DZEMKO_SANITIZERS="$sanitizers" >/dev/null
for target in "${targets[@]}"; do
  cmake --build "$build" -j"$(nproc)" --target "$target"
done
built=$(date +%s)

cd "$build"
status=0
suite() {
  bash "$root/scripts/withxvfb.sh" ctest --output-on-failure -j"$(nproc)" --timeout 900 "$@"
}
suite -E "$skip${apart:+|$apart}" "$@" || status=$?
if [ -n "$apart" ] && [ $# -eq 0 ]; then
  UBSAN_OPTIONS="$UBSAN_OPTIONS:suppressions=$supp/ubsan-apart.supp" suite -R "$apart" || status=$?
fi
done_at=$(date +%s)
echo "sanitize $mode: build $((built - start)) s, tests $((done_at - built)) s"

if compgen -G "$reports/*" >/dev/null; then
  echo "sanitizer reports:"
  for report in "$reports"/*; do
    echo "=== $report"
    head -c 20000 "$report"
  done
  status=1
fi
exit $status
