# Sourced by the run and test scripts: a Wine prefix of this build, a display, and one
# persistent wineserver for the whole session (so each Windows process starts in milliseconds).
# Defines qm_wine_stop to end the wineserver and the Xvfb it may have started.
: "${BUILD_DIR:?BUILD_DIR must be set}"
export WINEPREFIX=${WINEPREFIX:-$BUILD_DIR/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEARCH=win64
# Without a display, an Xvfb of its own on a free one.
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
QM_XVFB_PID=""
[ -n "${DISPLAY:-}" ] || qm_start_xvfb || true
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "[wine] creating prefix $WINEPREFIX" >&2
  mkdir -p "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
fi
wineserver -p >/dev/null 2>&1 || true
# Start Wine's own services now, with their output going nowhere: started later by a test,
# they would inherit its output pipe and keep the test runner waiting for ever.
wine cmd /c exit >/dev/null 2>&1 </dev/null || true
# The Windows form of a Unix path: Wine's Z: drive is the Unix root, so it needs no Wine process
# (winepath, run on a busy machine while the wineserver started, printed Wine's start-up error in
# place of the path, and the program got that as its settings folder).
qm_winpath() {
  local p
  p=$(realpath -m -- "$1")
  printf 'Z:%s\n' "${p//\//\\}"
}
qm_wine_stop() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$QM_XVFB_PID" ]; then kill "$QM_XVFB_PID" >/dev/null 2>&1 || true; fi
}
