#!/bin/bash
# Writes the call stacks of every thread of a running Quillmarsh.exe, with the program's own
# frames named from its symbol table, so that a program that does not close (a thread waiting on
# another) can be read after it is ended. Run inside the Wine environment of the run
# (scripts/wine-env.sh sourced: WINEPREFIX, DISPLAY).
#   tools/run/thread_stacks.sh PROGRAM_EXE OUT_FILE
set -u
exe=$1
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
winpid=$(timeout 60 winedbg --command "info proc" 2>/dev/null | awk '/Quillmarsh\.exe/ {gsub("=", "", $1); print $1; exit}')
if [ -z "$winpid" ]; then
  echo "no Quillmarsh.exe among Wine's processes" >"$out"
  exit 1
fi
# Attached, the process stops while the stacks are read, and goes on once detached.
printf 'attach 0x%s\nbt all\ndetach\nquit\n' "$winpid" | timeout 120 winedbg >"$work/stacks" 2>&1
x86_64-w64-mingw32-nm -C "$exe" >"$work/symbols" 2>/dev/null || true
python3 - "$work/stacks" "$work/symbols" "$out" <<'PY'
import bisect
import re
import sys

stacks, symbols_path, out_path = sys.argv[1:4]
symbols = []
with open(symbols_path, errors="replace") as f:
    for line in f:
        m = re.match(r"^([0-9a-f]+) [tT] (.*)$", line.rstrip("\n"))
        if m:
            symbols.append((int(m.group(1), 16), m.group(2)))
symbols.sort()
starts = [s[0] for s in symbols]
keep = False
with open(stacks, errors="replace") as f, open(out_path, "w") as out:
    for line in f:
        line = line.rstrip("\n")
        if line.startswith("Backtracing for thread"):
            keep = "Quillmarsh.exe" in line
        if not keep:
            continue
        m = re.search(r"0x([0-9a-f]+) in quillmarsh", line)
        if m and symbols:
            k = bisect.bisect_right(starts, int(m.group(1), 16)) - 1
            if k >= 0:
                line += "   " + symbols[k][1][:160]
        out.write(line + "\n")
PY
