#!/usr/bin/env bash
# Soak: a dev server and N demo clients on this machine for a bounded time,
# everything on 127.0.0.1. The demo game hands turns round the players of a
# table and a player gives up after 30 s without one, so clients sit at tables
# of PER_TABLE (`boardcore devserver --table-size`). Samples each process's
# resident memory from /proc,
# then prints clients, messages, peak memory per process and growth after
# warm-up. One client is killed with SIGKILL half-way and started again (the
# injected fault); anything else that goes wrong fails the soak.
#
#   tools/soak.sh BOARDCORE SERVED_DIR [SECONDS] [CLIENTS] [PER_TABLE]
#
# SERVED_DIR holds the demo's packed Lua.dat (<build>/demo/served).
# Exit: 0 clean, 1 errors or memory growth, 2 bad arguments.
set -u

exe=${1:?usage: soak.sh BOARDCORE SERVED_DIR [SECONDS] [CLIENTS]}
served=${2:?usage: soak.sh BOARDCORE SERVED_DIR [SECONDS] [CLIENTS]}
seconds=${3:-120}
clients=${4:-50}
per_table=${5:-10}
demo=$(cd "$(dirname "$0")/../examples/demo" && pwd)
interval=2
# Growth beyond both figures after warm-up is a failure.
growth_kib=4096
growth_percent=10

[[ -x $exe ]] || { echo "soak: $exe is not a program" >&2; exit 2; }
[[ -f $served/Lua.dat ]] || { echo "soak: $served/Lua.dat is missing (build the demo bundle)" >&2; exit 2; }
[[ $seconds =~ ^[0-9]+$ && $seconds -ge 20 ]] || { echo "soak: SECONDS must be a whole number, 20 or more" >&2; exit 2; }
[[ $clients =~ ^[0-9]+$ && $clients -ge 1 ]] || { echo "soak: CLIENTS must be 1 or more" >&2; exit 2; }
[[ $per_table =~ ^[0-9]+$ && $per_table -ge 1 ]] || { echo "soak: PER_TABLE must be 1 or more" >&2; exit 2; }
servers=1

work=$(mktemp -d /tmp/bc_soak.XXXXXX)
declare -a pids server_pids route_ports id_ports config_urls
cleanup() {
  for p in "${pids[@]:-}"; do [[ -n $p ]] && kill -9 "$p" 2>/dev/null; done
  for p in "${server_pids[@]:-}"; do [[ -n $p ]] && kill "$p" 2>/dev/null && wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

token=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
for ((g = 0; g < servers; g++)); do
  # Each client holds two connections (route-addressed and id-framed); the restarted one comes back to its seat.
  # All come from 127.0.0.1 and start together, so all of them may not have sent their first packet yet.
  BOARDCORE_DEVSERVER_TOKEN=$token "$exe" devserver --address 127.0.0.1 --route-port 0 --id-port 0 --http-port 0 \
    --resources "$served" --turn-seconds 3 --table-size "$per_table" --max-clients $((2 * clients + 8)) \
    --max-players $((clients + 8)) --max-silent-per-address $((2 * clients + 8)) \
    >"$work/server$g.out" 2>"$work/server$g.err" &
  server_pids[$g]=$!
done
for ((g = 0; g < servers; g++)); do
  for _ in $(seq 100); do grep -q '^http port' "$work/server$g.out" 2>/dev/null && break; sleep 0.1; done
  route_ports[$g]=$(sed -n 's/^route-addressed port \([0-9]*\)$/\1/p' "$work/server$g.out")
  id_ports[$g]=$(sed -n 's/^id-framed port \([0-9]*\)$/\1/p' "$work/server$g.out")
  config_urls[$g]=$(sed -n 's/^http port [0-9]* (configuration service \(.*\))$/\1/p' "$work/server$g.out")
  if [[ -z ${route_ports[$g]} || -z ${id_ports[$g]} || -z ${config_urls[$g]} ]]; then
    echo "soak: dev server $g did not start:" >&2
    cat "$work/server$g.err" >&2
    exit 1
  fi
done

# A client's project: the demo with this run's server and its own player.
project() {
  local i=$1 dir=$work/client$1 g=0
  mkdir -p "$dir"
  cp -r "$demo/Resources" "$dir/Resources"
  sed "s#http://127.0.0.1:7701/oss#${config_urls[$g]}#" "$demo/scene.json" >"$dir/scene.json"
  printf 'GameServerAddress\t127.0.0.1\nGameServerPort\t%s\nIdServerPort\t%s\nPlayerUid\t%s\nPlayerName\tSoak%s\nLoginToken\t%s\nTurns\t1000000\nPlayers\t1\n' \
    "${route_ports[$g]}" "${id_ports[$g]}" $((5001 + i)) "$i" "$token" >"$dir/Resources/GameConfig.txt"
}

start_client() {
  local i=$1 limit=$2
  "$exe" run "$work/client$i" --fps 20 --seconds "$limit" --trace-net \
    >>"$work/client$i.out" 2>>"$work/client$i.err" &
  pids[$i]=$!
}

rss_kib() { sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB$/\1/p' "/proc/$1/status" 2>/dev/null; }

for ((i = 0; i < clients; i++)); do project "$i"; start_client "$i" "$seconds"; done
echo "soak: a dev server and $clients clients ($per_table a table) for $seconds s, sampling every $interval s"

victim=$((clients / 2))
killed=0
begin=$(date +%s)
# Samples: "<elapsed> <name> <rss KiB>" lines; the restarted client gets a new name.
declare -A name_of
name_of[$victim]="client$victim"
while :; do
  now=$(( $(date +%s) - begin ))
  alive=0
  for ((g = 0; g < servers; g++)); do
    r=$(rss_kib "${server_pids[$g]}")
    [[ -n $r ]] && echo "$now server$g $r" >>"$work/samples"
  done
  for ((i = 0; i < clients; i++)); do
    p=${pids[$i]:-}
    [[ -n $p ]] && kill -0 "$p" 2>/dev/null || continue
    alive=$((alive + 1))
    r=$(rss_kib "$p")
    [[ -n $r ]] && echo "$now ${name_of[$i]:-client$i} $r" >>"$work/samples"
  done
  if ((killed == 0 && now >= seconds / 2)); then
    kill -9 "${pids[$victim]}" 2>/dev/null
    wait "${pids[$victim]}" 2>/dev/null
    killed=1
    name_of[$victim]="client$victim-restarted"
    start_client "$victim" $((seconds - now))
    echo "soak: client$victim killed at $now s (injected) and started again"
  fi
  ((alive == 0 || now > seconds + 60)) && break
  sleep "$interval"
done

status=0
errors=0
for ((i = 0; i < clients; i++)); do
  p=${pids[$i]:-}
  [[ -n $p ]] || continue
  if kill -0 "$p" 2>/dev/null; then
    echo "soak: client$i did not end within its time" >&2
    kill -9 "$p" 2>/dev/null
    status=1
  fi
  wait "$p"
  rc=$?
  pids[$i]=""
  if ((rc != 0)); then
    echo "soak: client$i exited with code $rc; its last lines:" >&2
    tail -n 5 "$work/client$i.err" >&2
    status=1
  fi
  n=$(grep -c '\[error\]\|\[fatal\]' "$work/client$i.err")
  if ((n > 0)); then
    errors=$((errors + n))
    grep -m 3 '\[error\]\|\[fatal\]' "$work/client$i.err" | sed "s/^/client$i: /" >&2
  fi
done
for ((g = 0; g < servers; g++)); do
  kill "${server_pids[$g]}" 2>/dev/null
  wait "${server_pids[$g]}"
  rc=$?
  server_pids[$g]=""
  n=$(grep -c '\[error\]\|\[fatal\]' "$work/server$g.err")
  errors=$((errors + n))
  ((rc == 0)) || { echo "soak: dev server $g exited with code $rc" >&2; status=1; }
done
((errors == 0)) || status=1

sent=$(cat "$work"/client*.err | grep -c '\] net .* sent ')
received=$(cat "$work"/client*.err | grep -c '\] net .* received ')
turns=$(cat "$work"/client*.out | grep -c '^turn ')
warm=$((seconds / 3))

# Per process: peak, the highest sample of the first window after warm-up and
# of the last window; growth is the second minus the first.
awk -v warm="$warm" -v span=$((seconds / 6)) -v end_at="$seconds" -v kib="$growth_kib" -v pct="$growth_percent" '
  { t = $1; n = $2; r = $3
    if (!(n in first)) first[n] = t
    last[n] = t
    if (r > peak[n]) peak[n] = r
    rows[n, t] = r; times[n] = times[n] " " t }
  END {
    bad = 0
    for (n in peak) {
      m = split(times[n], ts, " ")
      early = 0; late = 0
      for (k = 1; k <= m; k++) {
        t = ts[k]; r = rows[n, t]
        if (t >= first[n] + warm && t < first[n] + warm + span && r > early) early = r
        if (t > last[n] - span && r > late) late = r
      }
      g = (early > 0 && late > 0) ? late - early : 0
      limit = early * pct / 100; if (limit < kib) limit = kib
      flag = (early > 0 && g > limit) ? "GROWS" : ""
      if (flag != "") bad = 1
      printf "%s %d %d %d %d %s\n", n, peak[n], early, late, g, flag
    }
    exit bad
  }' "$work/samples" >"$work/figures"
((  $? == 0 )) || status=1

client_peak=$(grep '^client' "$work/figures" | sort -k2,2n | tail -1)
client_mean=$(awk '/^client/ { s += $2; c++ } END { if (c) printf "%d", s / c }' "$work/figures")
client_growth=$(grep '^client' "$work/figures" | sort -k5,5n | tail -1)
server_peak=$(grep '^server' "$work/figures" | sort -k2,2n | tail -1)
server_growth=$(grep '^server' "$work/figures" | sort -k5,5n | tail -1)
echo
echo "soak figures ($seconds s, warm-up $warm s)"
printf '  clients                 %d (+1 restarted after the injected kill)\n' "$clients"
printf '  messages                %d sent, %d received by the clients (%d turns played)\n' "$sent" "$received" "$turns"
printf '  dev servers             %d\n' "$servers"
printf '  dev server RSS          peak %d KiB (%s); largest growth %d KiB (%s: %d KiB after warm-up, %d KiB at the end)\n' \
  "$(awk '{ print $2 }' <<<"$server_peak")" "$(awk '{ print $1 }' <<<"$server_peak")" \
  $(awk '{ print $5 }' <<<"$server_growth") "$(awk '{ print $1 }' <<<"$server_growth")" \
  $(awk '{ print $3, $4 }' <<<"$server_growth")
printf '  client RSS              peak %d KiB (%s), mean of peaks %d KiB\n' "$(awk '{ print $2 }' <<<"$client_peak")" \
  "$(awk '{ print $1 }' <<<"$client_peak")" "$client_mean"
printf '  largest client growth   %d KiB (%s)\n' "$(awk '{ print $5 }' <<<"$client_growth")" \
  "$(awk '{ print $1 }' <<<"$client_growth")"
printf '  errors                  %d (the injected kill is not one)\n' "$errors"
if grep -q GROWS "$work/figures"; then
  echo "  memory grows after warm-up in:"
  grep GROWS "$work/figures" | awk '{ printf "    %s: %d KiB -> %d KiB\n", $1, $3, $4 }'
fi
((status == 0)) && echo "soak: clean" || echo "soak: FAILED"
exit $status
