# Sourced by scripts/wine-env.sh: qm_start_xvfb starts an Xvfb on the first free display from :90
# on, then exports DISPLAY and sets QM_XVFB_PID (both left unset when none starts). The servers'
# lock files and sockets are in /tmp (QM_X_DIR, for the test of this choice).
QM_X_DIR=${QM_X_DIR:-/tmp}

# Whether the server started as pid $1 holds display $2: its lock file names it. Two runs started
# at one moment both saw a number free; the second server found the lock taken and ended, and
# its run (in a network namespace of its own, where the first server's abstract socket is not
# seen) reached the first server through the socket file: both programs on one screen, one run
# closed the other's window and its own program was never asked to close.
qm_xvfb_holds() {
  local n
  for n in $(seq 1 50); do
    kill -0 "$1" 2>/dev/null || return 1
    if [ -e "$QM_X_DIR/.X11-unix/X$2" ] && [ "$(tr -d ' \n' <"$QM_X_DIR/.X$2-lock" 2>/dev/null)" = "$1" ]; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

qm_start_xvfb() {
  local n pid
  for n in $(seq 90 140); do
    if [ ! -e "$QM_X_DIR/.X$n-lock" ] && [ ! -e "$QM_X_DIR/.X11-unix/X$n" ]; then
      # A full-HD screen: the main window at its default place (x 400) then lies on it whole,
      # so that a picture of it shows every band to its right edge.
      Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
      pid=$!
      if qm_xvfb_holds "$pid" "$n"; then
        QM_XVFB_PID=$pid
        export DISPLAY=":$n"
        return 0
      fi
      kill "$pid" >/dev/null 2>&1 || true
    fi
  done
  return 1
}
