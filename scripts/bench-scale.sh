#!/usr/bin/env bash
# The scale benchmark on a server made for it: a throwaway PostgreSQL cluster allowing 1,000
# connections with PgBouncer in transaction mode in front (scripts/pg-cluster.sh), as many file
# descriptors as the system gives, then bench_scale with the given client counts (default: 900 and
# 3000; a count above the server's connections is measured through the pooler only). Loopback
# only; every run is bounded (--seconds, default 20). Expects a built build-bench/ (run
# scripts/run-benchmarks.sh once, or BUILD_DIR=build after the test command).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT=$(pwd)
BIN=${BUILD_DIR:-build-bench}/bench/database/bench_scale
[ -x "$BIN" ] || { echo "bench-scale: no $BIN; build it first" >&2; exit 1; }

ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"
PG_ENV=$(SEO_PG_MAX_CONNECTIONS=${SEO_PG_MAX_CONNECTIONS:-1000} bash scripts/pg-cluster.sh start)
eval "$PG_ENV"
trap 'bash "$ROOT/scripts/pg-cluster.sh" stop "$SEO_PG_DIR" || true' EXIT
export SEO_PG_HOST SEO_PG_PORT SEO_PG_USER SEO_PG_POOLER_PORT SEO_PG_DIR

if [ $# -eq 0 ]; then set -- 900 3000 --seconds 20; fi
"$BIN" "$@"
