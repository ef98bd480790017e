#!/usr/bin/env bash
# Plays N randomised missions of four bot hunters and checks that every member saw the same house.
#
#   scripts/soak.sh N [--relay M] [--jobs J] [--seed S] [--relay-seconds T]
#
# Each hub mission runs the four members in one process over the in-process hub with a delay of 0-150 ms,
# a jitter of 0-50 ms and a loss of 0-5% drawn for the run; M further missions (default: one in ten) run
# over a shadowvorn-relay on 127.0.0.1 with four processes, one member each, for at most T seconds of
# play (default 900, as a hub mission's, so that a team that has not solved its case by the give-up time
# can drive off; frames there follow the wall clock). One line per mission, then a table: outcome
# (solved, sold, driven off, all dead, unfinished), duration, divergences, and for the relay missions
# the relay's and the team's memory and open files. Logs stay in the work folder it names.
# Exit code 1 when any mission diverged or failed to run.
set -euo pipefail
cd "$(dirname "$0")/.."

count=${1:-10}
shift || true
relayRuns=-1
jobs=4
seed=$RANDOM
relaySeconds=900
while [[ $# -gt 0 ]]; do
  case "$1" in
    --relay) relayRuns=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --relay-seconds) relaySeconds=$2; shift 2 ;;
    *) echo "soak.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ $relayRuns -lt 0 ]] && relayRuns=$(( (count + 9) / 10 ))

build=${BUILD:-build}
game=$build/apps/shadowvorn/shadowvorn
relay=$build/apps/shadowvorn-relay/shadowvorn-relay
if [[ ! -x $game || ! -x $relay ]]; then
  echo "soak.sh: build first (cmake --build $build): $game and $relay are needed" >&2
  exit 2
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/shadowvorn-soak.XXXXXX")
# Its own copies: a rebuild while the soak runs must not change the game under it. They go at the end (the
# game is some 200 MB); the logs stay.
cp "$game" "$relay" "$work/"
game=$work/shadowvorn
relay=$work/shadowvorn-relay
relayPid=""
cleanUp() {
  [[ -n $relayPid ]] && kill "$relayPid" 2>/dev/null
  rm -f "$game" "$relay"
}
trap cleanUp EXIT
echo "soak: $count hub missions, $relayRuns over the relay, seed $seed, logs in $work"
RANDOM=$seed
omit=(--omit SyncSetGhostVisibility --omit SyncSetTempValue --omit ApplyDamage)

# One mission's line from its event log(s): outcome, seconds, divergence (first differing point or "-").
summarise() {
  python3 - "$@" <<'EOF'
import json, sys
logs = sys.argv[1:]
outcome, seconds, agreed, first = "unfinished", 0.0, None, "-"
points = []  # per log: [(name, hash, digest)]
for path in logs:
    mine = {}
    for line in open(path, errors="replace"):
        try:
            e = json.loads(line)
        except ValueError:
            continue
        ev = e.get("event")
        if ev == "outcome":
            outcome, seconds = e["outcome"], e["playSeconds"]
        elif ev == "agreement_summary":
            agreed = e["agreed"]
            if not agreed:
                d = e["firstDifference"]
                first = f'{d["point"]} {d["name"]}: ' + "; ".join(d["differences"][:2])
        elif ev == "agreement":
            mine.setdefault(e["member"], []).append((e["name"], e["hash"], e["digest"], set(e.get("window", [e["hash"]]))))
    points.extend(mine.values())
if len(logs) > 1:  # one member per process: compare them here
    agreed = True
    n = min((len(p) for p in points), default=0)
    for i in range(n):
        base = points[0][i]
        for m, p in enumerate(points[1:], 1):
            if p[i][0] != base[0] or not (p[i][3] & base[3]):
                agreed = False
                diff = [f"{g}: {a} / {b}" for g in base[2] for a, b in zip(base[2][g], p[i][2].get(g, [])) if a != b]
                first = f"{i + 1} {base[0]}: member {m}: " + "; ".join(diff[:2] or [p[i][0]])
                break
        if not agreed:
            break
print(f"{outcome}\t{seconds:.0f}\t{'0' if agreed else '1' if agreed is not None else '?'}\t{first}")
EOF
}

results=$work/results.tsv
: > "$results"

hubMission() {
  local i=$1 delay=$2 jitter=$3 loss=$4
  local team log rc start end
  team=$(printf "SOAK%04d" "$i")
  log=$work/hub-$i.log
  start=$(date +%s.%N)
  rc=0
  "$game" --headless --bots 4 --team "$team" --hub-delay "$delay" --hub-jitter "$jitter" --hub-loss "$loss" \
    --max-seconds 900 "${omit[@]}" > "$log" 2> "$log.err" || rc=$?
  end=$(date +%s.%N)
  IFS=$'\t' read -r outcome seconds diverged first < <(summarise "$log")
  printf "hub\t%s\t%s\t%s\t%s\t%s\t%s\t%.1f\t%s\t%s\n" "$i" "$team" "$delay/$jitter/$loss" "$rc" "$outcome" \
    "$seconds" "$(echo "$end - $start" | bc)" "$diverged" "$first"
}

running=0
for i in $(seq 1 "$count"); do
  delay=$(printf "0.%03d" $((RANDOM % 151)))
  jitter=$(printf "0.%03d" $((RANDOM % 51)))
  loss=$(printf "0.%03d" $((RANDOM % 51)))
  (line=$(hubMission "$i" "$delay" "$jitter" "$loss"); echo "$line" >> "$results"; echo "$line" | cut -f1-9) &
  running=$((running + 1))
  if [[ $running -ge $jobs ]]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

memory() {  # resident kB and open files of a process; "0 0" once it has ended
  local pid=$1
  local rss fds
  # A member that has finished while the others play on is gone from /proc: under pipefail its failed
  # listing would end the soak (and stop the relay under the others).
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null) || rss=0
  fds=$(ls "/proc/$pid/fd" 2>/dev/null | wc -l) || fds=0
  echo "${rss:-0} ${fds:-0}"
}

if [[ $relayRuns -gt 0 ]]; then
  "$relay" --address 127.0.0.1 --port 0 > "$work/relay.log" 2>&1 &
  relayPid=$!
  port=""
  for _ in $(seq 1 100); do
    port=$(grep -o 'listening on [^ ]*' "$work/relay.log" | head -1 | sed 's/.*://') || true
    [[ -n $port ]] && break
    sleep 0.1
  done
  [[ -z $port ]] && { echo "soak.sh: the relay did not start" >&2; exit 2; }
  read -r rss0 fd0 < <(memory $relayPid)
  echo "relay on 127.0.0.1:$port: ${rss0} kB, $fd0 files"
  for r in $(seq 1 "$relayRuns"); do
    team=$(printf "RLY%04d" "$((seed % 10000 + r))")
    pids=()
    start=$(date +%s.%N)
    for k in 0 1 2 3; do
      "$game" --headless --bots 4 --members 4 --team "$team" --relay "127.0.0.1:$port" --as $k \
        --max-seconds "$relaySeconds" "${omit[@]}" > "$work/relay-$r-$k.log" 2> "$work/relay-$r-$k.err" &
      pids+=($!)
    done
    # The team's memory and files, at the peak of what it held while it played.
    peakRss=0 peakFd=0
    while kill -0 "${pids[@]}" 2>/dev/null; do
      total=0 files=0
      for p in "${pids[@]}"; do read -r a b < <(memory "$p"); total=$((total + a)); files=$((files + b)); done
      [[ $total -gt $peakRss ]] && peakRss=$total
      [[ $files -gt $peakFd ]] && peakFd=$files
      sleep 1
    done
    rc=0
    for p in "${pids[@]}"; do wait "$p" || rc=$?; done
    end=$(date +%s.%N)
    read -r rss fd < <(memory $relayPid)
    IFS=$'\t' read -r outcome seconds diverged first < <(summarise "$work"/relay-$r-?.log)
    line=$(printf "relay\t%s\t%s\t%s\t%s\t%s\t%s\t%.1f\t%s\t%s\trelay %s kB %s files, team peak %s kB %s files" \
      "$r" "$team" "loopback" "$rc" "$outcome" "$seconds" "$(echo "$end - $start" | bc)" "$diverged" "$first" \
      "$rss" "$fd" "$peakRss" "$peakFd")
    echo "$line" >> "$results"
    echo "$line" | cut -f1-9,11
  done
fi

echo
printf "%-6s %-5s %-10s %-18s %-4s %-11s %8s %8s %s\n" carrier run team "delay/jitter/loss" rc outcome "play s" "wall s" divergence
sort -t$'\t' -k1,1 -k2,2n "$results" | while IFS=$'\t' read -r carrier i team net rc outcome seconds wall diverged first extra; do
  printf "%-6s %-5s %-10s %-18s %-4s %-11s %8s %8s %s\n" "$carrier" "$i" "$team" "$net" "$rc" "$outcome" "$seconds" \
    "$wall" "$([[ $diverged == 0 ]] && echo none || echo "$first")"
done
echo
cut -f6 "$results" | sort | uniq -c | awk '{printf "%s %s; ", $1, substr($0, index($0, $2))} END {print ""}'
divergent=$(awk -F'\t' '$9 != "0"' "$results" | wc -l)
failed=$(awk -F'\t' '$5 != "0"' "$results" | wc -l)
echo "missions: $(wc -l < "$results"), divergent: $divergent, runs that failed: $failed"
[[ $divergent -eq 0 && $failed -eq 0 ]]
