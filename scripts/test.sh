#!/usr/bin/env bash
# Sets everything up, builds, and runs every test under Wine, then the native sanitizer tests of
# the core (scripts/native_test.sh; QM_NATIVE=0 skips them). Exits non-zero on any failure.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${QM_BUILD_DIR:-$here/build}
bash "$here/scripts/build.sh"
# Every C++ file in the layout of .clang-format (the build's setup installs clang-format-14).
bash "$here/scripts/format_check.sh" --strict --all
# The Windows suites leave the cores idle more than half of their time (they wait on the program
# and on Wine), so the native sanitizer builds start beside them at the lowest priority, which
# takes only that idle time from them. The builds' output goes to build-native/prebuild.log (and to
# this output once the suites are done); the native step afterwards builds whatever is left and
# reports a failure itself.
prebuild=""
stop_prebuild() {
  if [ -n "$prebuild" ]; then kill -- -"$prebuild" 2>/dev/null || true; fi
}
if [ "${QM_NATIVE:-1}" != 0 ]; then
  mkdir -p "$here/build-native"
  # Its own process group (job control on for this one start), so that a failing run ends the
  # compilers with it. Not its own session: the kernel weighs each session's processes as one
  # group (autogroups), and a session of its own would get half of the cores whatever its nice.
  set -m
  nice -n 19 bash "$here/scripts/native_test.sh" --build >"$here/build-native/prebuild.log" 2>&1 &
  prebuild=$!
  set +m
fi
source "$here/scripts/wine-env.sh"
trap 'qm_wine_stop; stop_prebuild' EXIT
(cd "$BUILD_DIR" && ctest --output-on-failure -j "${QM_JOBS:-$(nproc)}" "$@")
qm_wine_stop
trap stop_prebuild EXIT
if [ "${QM_NATIVE:-1}" != 0 ]; then
  # The builds' lines so far, then on as they come until the builds end (nothing competes with
  # them now, so they run at full speed whatever their priority).
  tail -n +1 -f --pid="$prebuild" "$here/build-native/prebuild.log" || true
  wait "$prebuild" || true
  prebuild=""
  bash "$here/scripts/native_test.sh"
fi
trap - EXIT

# ---- Fuzzing (native clang build, no Wine): replays every kept fault input, then fuzzes each
# reader of untrusted bytes for a few seconds, as many targets at once as there are jobs.
# QM_FUZZ_SECONDS=0 skips the step.
fuzz_seconds=${QM_FUZZ_SECONDS:-10}
if [ "$fuzz_seconds" != 0 ]; then
  echo "=== fuzz: ${fuzz_seconds} s per target"
  bash "$here/scripts/fuzz.sh" --seconds "$fuzz_seconds" --parallel "${QM_JOBS:-$(nproc)}"
fi
