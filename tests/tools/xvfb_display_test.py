#!/usr/bin/env python3
"""The display a run or test suite starts its Xvfb on: a free one that its own server holds. Two
runs started at one moment both saw a display free; the second server found the lock taken and
ended, and its run went on with the first one's display (both programs on one screen, and one run
closed the other's window). A stand-in Xvfb plays that race on display :90."""
import os
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
XVFB_SH = os.path.join(HERE, "..", "..", "scripts", "xvfb.sh")

# The stand-in: on :90 another server wins the lock first (its lock names another process, its
# socket appears) and this one ends, as Xvfb does; on any other display it holds the lock itself.
STAND_IN = """#!/bin/bash
n=${1#:}
mkdir -p "$QM_X_DIR/.X11-unix"
if [ "$n" = 90 ]; then
  printf '%10d\\n' 4242 >"$QM_X_DIR/.X$n-lock"
  : >"$QM_X_DIR/.X11-unix/X$n"
  exit 1
fi
printf '%10d\\n' $$ >"$QM_X_DIR/.X$n-lock"
: >"$QM_X_DIR/.X11-unix/X$n"
exec sleep 30
"""


class XvfbDisplay(unittest.TestCase):
    def test_a_display_whose_lock_another_server_took_is_not_used(self):
        with tempfile.TemporaryDirectory() as folder:
            bin_dir = os.path.join(folder, "bin")
            os.mkdir(bin_dir)
            stand_in = os.path.join(bin_dir, "Xvfb")
            with open(stand_in, "w", encoding="utf-8") as f:
                f.write(STAND_IN)
            os.chmod(stand_in, 0o755)
            env = dict(os.environ, QM_X_DIR=folder, PATH=bin_dir + os.pathsep + os.environ["PATH"])
            env.pop("DISPLAY", None)
            script = (f'source "{XVFB_SH}"; qm_start_xvfb || exit 3; '
                      'echo "$DISPLAY $QM_XVFB_PID $(tr -d \' \\n\' <"$QM_X_DIR/.X${DISPLAY#:}-lock")"; '
                      'kill "$QM_XVFB_PID" 2>/dev/null || true')
            out = subprocess.run(["bash", "-c", script], env=env, capture_output=True, text=True, timeout=60)
            self.assertEqual(out.returncode, 0, out.stderr)
            display, server, holder = out.stdout.split()
            self.assertEqual(display, ":91")
            self.assertEqual(holder, server)


if __name__ == "__main__":
    unittest.main()
