#!/usr/bin/env bash
# The high-availability pair's fault table: scripts/pg-ha.sh starts a monitor, a primary and a
# synchronous secondary (this machine, separate folders and ports), then bench_ha puts each fault to
# the scale benchmark's simulated clients (one operation a second each, a purchase in ten), which go
# straight to both nodes with read-write targeting: the primary's postmaster killed, its whole node
# stopped, a planned switchover. Per fault it prints the outage (p50, max), the failed operations,
# the client errors, the purchases the clients were told of against the money stored, and the lost
# node's rejoin. The pair is stopped at the end.
#
#   bash scripts/bench-ha.sh [clients ...] [--seconds S] [--only NAME]   (default 300, 40 s)
#
# Failure detection is tuned (SEO_PG_HA_FAST=1, docs/scaling.md names the settings); ENGINE_DEFAULTS=1
# keeps pg_auto_failover's own (give --seconds 100: a failover then takes about a minute).
# Expects a built build-bench/ (scripts/run-benchmarks.sh) or BUILD_DIR=build.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT=$(pwd)
BIN=${BUILD_DIR:-build-bench}/bench/database/bench_ha
[ -x "$BIN" ] || { echo "bench-ha: no $BIN; build it first" >&2; exit 1; }

counts=() rest=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds|--only) rest+=("$1" "$2"); shift ;;
    *) counts+=("$1") ;;
  esac
  shift
done
[ ${#counts[@]} -gt 0 ] || counts=(300)
most=0
for c in "${counts[@]}"; do [ "$c" -gt "$most" ] && most=$c; done

ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"
if [ -n "${ENGINE_DEFAULTS:-}" ]; then unset SEO_PG_HA_FAST; else export SEO_PG_HA_FAST=1; fi
PG_ENV=$(SEO_PG_MAX_CONNECTIONS=$((most + 100)) bash scripts/pg-ha.sh start)
eval "$PG_ENV"
trap 'bash "$ROOT/scripts/pg-ha.sh" stop "$SEO_PG_DIR" || true' EXIT
export SEO_PG_DIR SEO_PG_HA_PORTS SEO_PG_USER
export SEO_SOURCE_DIR=$ROOT
# Hundreds of clients each log the node that refused their login during a failover: not printed.
export QT_LOGGING_RULES=${QT_LOGGING_RULES:-seo.database.warning=false}
detection="pg_auto_failover's defaults"
[ -z "${SEO_PG_HA_FAST:-}" ] || detection=tuned
echo "failure detection: $detection; load average $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
for c in "${counts[@]}"; do
  "$BIN" "$c" "${rest[@]}" || status=1
  echo
done
exit $status
