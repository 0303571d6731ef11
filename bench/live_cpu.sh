#!/usr/bin/env bash
# Measures the CPU use of the program it starts (with pidstat), while RealTraffic replays a
# recording toward it within a range and the stand-in simulator shows the traffic: once with the
# stand-in's journal on (cpu_percent) and once with it off (cpu_percent_journal_off), and once more
# with the journal off and no traffic (cpu_percent_no_traffic_journal_off; the difference to the
# flying run is traffic_cpu_percent_journal_off, what the recording's traffic costs). The stand-in
# runs inside the program's process, so its journal (a JSON line for every aircraft in every frame)
# counts toward the program's CPU; with it off, what is left is the program's own work. Each
# measurement starts once the first live flight got its livery (the spawns follow at once) and
# settle seconds later, and covers only the process of the program that scripts/run.sh started,
# never another Quillmarsh.exe on the machine. How many live aircraft flew meanwhile is counted in
# the journal of the run with it on (live_aircraft: the fewest, mean and most in the simulator at
# once over the measured seconds); the run without it flies the same reports. Writes a JSON report:
#   bench/live_cpu.sh [--recording FILE] [--range NM] [--seconds N] [--settle S] [--copies N]
#                     [report.json]
# --recording: a recording (*.rec) or a capture of the feed (as scripts/run.sh takes them; default
# the run's recording), --range: the lateral range in nm (default 40), --seconds: the seconds
# measured (default 60), --settle: seconds to wait after the first livery before measuring, while
# the aircraft are created (default 0), --copies: plays the recording that many times at once,
# each copy a minute after the one before, its flights under ids and callsigns of their own (a
# real capture flies some 40 aircraft at once; a busy airspace flies three times as many). E.g.
# the whole Los Angeles capture at 100 nm, thrice, confined to two cores:
#   taskset -c 4,5 bench/live_cpu.sh --recording ../shared/realdata/realtraffic/whole/aitfc_KLAX_20200617_2152.csv \
#     --range 100 --copies 3 --settle 180 --seconds 120
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=60
settle=0
range_nm=40
copies=1
recording=$here/tools/rtpeer/recordings/klax_20200617.rec
report=$here/build/bench-live-cpu.json
positional=()
while [ $# -gt 0 ]; do
  case "$1" in
    --recording) recording=$(readlink -f "$2"); shift 2 ;;
    --range) range_nm=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --settle) settle=$2; shift 2 ;;
    --copies) copies=$2; shift 2 ;;
    -*) echo "usage: $0 [--recording FILE] [--range NM] [--seconds N] [--settle S] [--copies N] [report.json]" >&2
        exit 2 ;;
    *) positional+=("$1"); shift ;;
  esac
done
# Without options, as before: [seconds] [report.json]; a number is the seconds, anything else the report.
for arg in "${positional[@]}"; do
  if [[ $arg =~ ^[0-9]+$ ]]; then seconds=$arg; else report=$arg; fi
done
[ -f "$recording" ] || { echo "live_cpu.sh: no such recording: $recording" >&2; exit 2; }
command -v pidstat >/dev/null || apt-get install -y -qq sysstat >/dev/null
run_dir="$here/build/run"
source_name=$(basename "$recording")
# The copies of the recording, laid over each other: a capture is laid into a recording first.
if [ "$copies" -gt 1 ]; then
  single=$recording
  case "$recording" in
    *.rec) ;;
    *)
      bash "$here/scripts/build.sh" >/dev/null
      single="$here/build/bench-live-cpu-single.rec"
      (export BUILD_DIR=$here/build && source "$here/scripts/wine-env.sh" &&
        wine "$here/build/tools/bin/rtpeer.exe" convert "$(qm_winpath "$recording")" "$(qm_winpath "$single")" \
          </dev/null >/dev/null; status=$?; qm_wine_stop; exit $status) ;;
  esac
  recording="$here/build/bench-live-cpu-copies.rec"
  python3 - "$single" "$copies" >"$recording" <<'PY'
import sys
path, copies = sys.argv[1], int(sys.argv[2])
lines = [line.rstrip("\n") for line in open(path, encoding="utf-8", errors="replace")]
out = []
for k in range(copies):
    for line in lines:
        if line.startswith("#"):
            continue
        t, kind, datagram = line.split(" ", 2)
        if kind == "traffic" and k > 0:
            fields = datagram.split(",")
            # Ids of their own above the feed's, and callsigns of their own: two flights of one
            # callsign and type are one flight to the program.
            fields[1] = str(int(fields[1]) + k * 100000000)
            if fields[9] not in ("", "null"):
                fields[9] = fields[9][:7] + "ABCDEFGH"[k]
            datagram = ",".join(fields)
        elif kind == "qnh" and k > 0:
            continue
        out.append((float(t) + 60.0 * k, kind, datagram))
out.sort(key=lambda o: o[0])
print(f"# {copies} copies of {path}, each a minute after the one before")
for t, kind, datagram in out:
    print(f"{t:.2f} {kind} {datagram}")
PY
fi
pid_file="$run_dir/program.pid"
log="$run_dir/program/Log.txt"
journal="$run_dir/sim-journal.jsonl"

# One run: prints the program's average CPU percent over the measured seconds and the moment
# (seconds since 1970) the measurement began. The measurement starts when the log shows the ready
# pattern, and after settle seconds more.
measure() {
  local runlog=$1 ready=$2 wait=$3; shift 3
  # The log of an earlier run would show its livery match at once, before this program started.
  rm -f "$pid_file" "$log"
  bash "$here/scripts/run.sh" --seconds $((wait + seconds + 60)) --range "$range_nm" "$@" >"$runlog" 2>&1 &
  local runner=$! pid="" line began
  # The first run may build the program first.
  for _ in $(seq 1 3000); do
    [ -s "$pid_file" ] && pid=$(cat "$pid_file") && break
    kill -0 "$runner" 2>/dev/null || break
    sleep 0.2
  done
  [ -n "$pid" ] || { echo "program did not start; see $runlog" >&2; return 1; }
  grep -q 'Quillmarsh.exe' "/proc/$pid/cmdline" 2>/dev/null || { echo "process $pid is not the program" >&2; return 1; }
  for _ in $(seq 1 120); do
    grep -qE "$ready" "$log" 2>/dev/null && break
    sleep 1
  done
  sleep "$wait"
  began=$(date +%s.%N)
  line=$(LC_ALL=C pidstat -u -p "$pid" "$seconds" 1 | awk -v p="$pid" '/^Average:/ && $3 == p {print $(NF-2)}')
  wait "$runner" || true
  echo "${line:-null} $began"
}

# A livery match line of the log: the first live flight is about to be created.
flying='^ {10}\S.* =[1-6]= '
read -r on on_began < <(QUILLMARSH_RECORDING="$recording" measure "$here/build/bench-live-cpu-run.log" "$flying" "$settle")
created=$(grep -c '"kind":"created"' "$journal" || true)
poses=$(grep -c '"kind":"pose"' "$journal" || true)
# The live aircraft in the simulator at each second of the measured span: created and not yet removed.
live=$(python3 - "$journal" "$on_began" "$seconds" <<'PY'
import json, sys
journal, began, seconds = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
changes = []
for line in open(journal, encoding="utf-8", errors="replace"):
    try: e = json.loads(line)
    except ValueError: continue
    if e.get("kind") == "created" and not str(e.get("tail", "")).endswith("*"):
        changes.append((e.get("t", 0.0), 1, e.get("object")))
    elif e.get("kind") == "removed":
        changes.append((e.get("t", 0.0), -1, e.get("object")))
live, counts, k = set(), [], 0
changes.sort(key=lambda c: c[0])
for second in range(int(seconds) + 1):
    while k < len(changes) and changes[k][0] <= began + second:
        t, step, obj = changes[k]
        (live.add if step > 0 else live.discard)(obj)
        k += 1
    counts.append(len(live))
print(json.dumps({"fewest": min(counts), "mean": round(sum(counts) / len(counts), 1), "most": max(counts)}))
PY
)
read -r off _ < <(QUILLMARSH_RECORDING="$recording" measure "$here/build/bench-live-cpu-run-journal-off.log" "$flying" \
  "$settle" --no-journal)
matched_off=$(grep -cE "$flying" "$log" || true)
# The same program, simulator and feed with no traffic (the recording's QNH datagrams only): what
# the program costs whatever the traffic (its 10 ms tick, the simulator's frames, the readers).
# Flying minus this is what the recording's traffic costs. A capture is laid into a recording by
# scripts/run.sh; its QNH lines are taken from that.
idle_recording="$here/build/bench-live-cpu-idle.rec"
case "$recording" in
  *.rec) replayed=$recording ;;
  *) replayed="$run_dir/$(basename "${recording%.*}").rec" ;;
esac
# Its QNH lines, and the first of them again at the recording's last time, so that a loop of the
# replay lasts as long as one of the recording (a loop of lines all at time 0 would be a flood).
{ grep ' qnh ' "$replayed"
  printf '%s qnh %s\n' "$(awk '/^[0-9]/ {t = $1} END {print t}' "$replayed")" "$(grep -m1 ' qnh ' "$replayed" | cut -d' ' -f3-)"
} >"$idle_recording"
read -r idle _ < <(QUILLMARSH_RECORDING="$idle_recording" measure "$here/build/bench-live-cpu-run-idle.log" \
  'RealTraffic connected' 20 --no-journal)
traffic=$(python3 -c "import sys; a, b = sys.argv[1:]; print('null' if 'null' in (a, b) else round(float(a) - float(b), 2))" "$off" "$idle")
printf '{"what":"CPU of the Quillmarsh.exe started here while replaying a recording","recording":"%s","copies":%s,"range_nm":%s,"seconds":%s,"settle_seconds":%s,"cpu_percent":%s,"cpu_percent_journal_off":%s,"cpu_percent_no_traffic_journal_off":%s,"traffic_cpu_percent_journal_off":%s,"live_aircraft":%s,"aircraft_created":%s,"poses":%s,"flights_matched_journal_off":%s,"tool":"pidstat"}\n' \
  "$source_name" "$copies" "$range_nm" "$seconds" "$settle" "$on" "$off" "$idle" "$traffic" "$live" "${created:-0}" \
  "${poses:-0}" "${matched_off:-0}" | tee "$report"
