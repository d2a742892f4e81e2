#!/usr/bin/env bash
# The scale benchmark on a server made for it: a throwaway PostgreSQL cluster allowing 1,000
# connections with two PgBouncers in transaction mode in front (scripts/pg-cluster.sh), as many
# file descriptors as the system gives, then bench_scale with the given client counts (default:
# 900 and 3000; a count above the server's connections is measured through the poolers only):
# through one pooler and through two, each account keeping its own. Then the fault table: a
# PostgreSQL restart (fast, and immediate as in a crash), a pooler restart, a hung pooler (SIGSTOP
# for 40 s; the clients are handed both poolers), a held promoter row, idle transactions, lost
# commit answers, commits cut while they run on the server and clients killed mid-purchase, put to
# FAULT_CLIENTS clients (default 300) working through the pooler, each connecting and reconnecting
# through a bootstrap request as the client does; with their outage, the failed operations, the
# money check and what every user was told of each purchase against what was stored.
# SEO_FAULTS=name,name puts only those; FAULTS_ONLY=1 leaves the ordinary runs out. Loopback only;
# every run is bounded (--seconds, default 20; the hung pooler runs 55 s).
# The longest row-lock wait of the ordinary runs is printed between the two (lock waits over
# SEO_PG_LOG_LOCK_WAITS ms, default 50, are logged by the server).
# GUARDED=1 sets each database up as the guarded deployment (`seo-service --guarded`): every client
# signs in for a session and runs the same operations as function calls; the fault table, whose
# fixtures act as the open deployment's client role, is then left out unless FAULT_CLIENTS is set
# (it runs in the open deployment).
# Expects a built build-bench/ (run scripts/run-benchmarks.sh once, or BUILD_DIR=build after the
# test command). On a shared two-core machine keep the counts small (a few hundred).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT=$(pwd)
BIN=${BUILD_DIR:-build-bench}/bench/database/bench_scale
[ -x "$BIN" ] || { echo "bench-scale: no $BIN; build it first" >&2; exit 1; }

ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"
# Lock waits longer than this go to the server's log with their length.
export SEO_PG_LOG_LOCK_WAITS=${SEO_PG_LOG_LOCK_WAITS:-50}
PG_ENV=$(SEO_PG_POOLERS=2 SEO_PG_MAX_CONNECTIONS=${SEO_PG_MAX_CONNECTIONS:-1000} bash scripts/pg-cluster.sh start)
eval "$PG_ENV"
trap 'bash "$ROOT/scripts/pg-cluster.sh" stop "$SEO_PG_DIR" || true' EXIT
export SEO_PG_HOST SEO_PG_PORT SEO_PG_USER SEO_PG_POOLER_PORT SEO_PG_POOLER_PORTS SEO_PG_DIR
export SEO_SOURCE_DIR=$ROOT

server_log() {
  if [ "$(id -u)" -eq 0 ]; then cat "$SEO_PG_DIR/log"; else sudo cat "$SEO_PG_DIR/log"; fi 2>/dev/null || true
}

if [ $# -eq 0 ]; then set -- 900 3000 --seconds 20; fi
mode=()
if [ "${GUARDED:-0}" = 1 ]; then
  mode=(--guarded)
  FAULT_CLIENTS=${FAULT_CLIENTS:-0}
fi
status=0
if [ "${FAULTS_ONLY:-0}" != 1 ]; then
  "$BIN" "${mode[@]}" "$@" || status=1
  # The purchases' row-lock waits in the ordinary runs: the smallest lock bound that fails none of
  # them lies just above the longest (every purchase waits for the promoter's row its recruits share).
  waits=$(server_log | sed -n 's/.* acquired .* after \([0-9.]*\) ms.*/\1/p' | sort -n)
  longest=$(printf '%s\n' "$waits" | tail -n 1)
  echo
  echo "Row-lock waits over ${SEO_PG_LOG_LOCK_WAITS} ms in these runs: $(printf '%s' "$waits" | grep -c . || true)," \
    "the longest ${longest:-(none)} ms; ended by the lock bound:" \
    "$(server_log | grep -c 'canceling statement due to lock timeout' || true)"
fi
seconds=20
while [ $# -gt 0 ]; do
  if [ "$1" = --seconds ] && [ $# -gt 1 ]; then seconds=$2; shift; fi
  shift
done
if [ "${FAULT_CLIENTS:-300}" != 0 ]; then  # FAULT_CLIENTS=0 leaves the fault table out
  echo
  "$BIN" --faults "${FAULT_CLIENTS:-300}" --seconds "$seconds" || status=1
fi
exit $status
