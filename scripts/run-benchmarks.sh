#!/usr/bin/env bash
# Builds and runs every benchmark in bench/ (each prints its figures; none is pass or fail on a
# figure). Installs what is missing, builds a Release tree in build-bench/ (or $BUILD_DIR), starts a
# throwaway PostgreSQL cluster for the figures that need it, runs on a virtual display, stops the
# cluster. --no-build skips the install and build steps.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT=$(pwd)

BUILD_DIR=${BUILD_DIR:-build-bench}
if [ "${1:-}" != "--no-build" ]; then
  bash scripts/install-deps.sh
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$BUILD_DIR" -j"$(nproc)"
fi

PG_ENV=$(bash scripts/pg-cluster.sh start)
eval "$PG_ENV"
export SEO_PG_HOST SEO_PG_PORT SEO_PG_USER

# Every benchmark's output also goes to LOG; its "figure|name|value|goal" lines make the table at
# the end.
LOG=$(mktemp)
# An absolute path: the commands below change folder.
trap 'rm -f "$LOG"; bash "$ROOT/scripts/pg-cluster.sh" stop "$SEO_PG_DIR" || true' EXIT

run() {
  echo "== $*"
  set +e
  xvfb-run -a -s "-screen 0 1280x1024x24" "$@" 2>&1 | tee -a "$LOG"
  local code=${PIPESTATUS[0]}
  set -e
  [ "$code" -eq 0 ] || { echo "!! $1 exited with $code"; status=1; }
  echo
}

status=0
while IFS= read -r bin; do
  case "$(basename "$bin")" in
    bench_app) run "$bin" 5 sqlite; run "$bin" 5 postgres ;;
    # Needs the high-availability pair, which scripts/bench-ha.sh starts and runs it on.
    bench_ha) echo "== $bin: skipped here; scripts/bench-ha.sh runs it"; echo ;;
    *) run "$bin" ;;
  esac
done < <(find "$BUILD_DIR/bench" -mindepth 2 -maxdepth 2 -type f -executable -name 'bench_*' | sort)

echo "== summary ($(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs), load $(cut -d' ' -f1-3 /proc/loadavg))"
# The figures the table always shows; one that no benchmark printed keeps its row.
expected=(
  "rank update, 5 keywords x 10 pages, against bare navigation|<= 1.15"
  "rank update, 3 x 50 keywords in lanes, against the slowest lane alone|<= 1.15"
  "rank update, 3 x 50 keywords one after the other, against the same floor|for the record"
  "memory during the 3-lane pass (client + browser helpers)|<= 450 MiB"
  "the same, resident sizes summed (shared library pages once per process)|for the record"
  "optimisation run per keyword against its bare navigations|<= 1.25"
  "dead-link check, 200 loopback links, against a plain GET loop|<= 1.2"
  "facade navigateAndWait against a bare view load|<= 1.05"
  "client plus browser helpers, main window standing (sqlite)|<= 300 MiB"
  "client plus browser helpers, every view used (sqlite)|<= 450 MiB"
  "article import + export, 10 MB GBK, against a plain read + write|<= 5"
  "keyword list, 10,000 rows|< 0.3 s"
  "link insertion in a 1 MB article against a plain copy|<= 3"
  "full snapshot of the 10,000-anchor page against its channel's floor|<= 1.1"
  "full snapshot of the 10,000-anchor page against the page's own read|<= 1.2"
  "page analysis, 10,000 anchors, against the bare snapshot script|<= 1.05"
  "keyword density, 20 keywords over 1 MB, against plain counting|<= 1.3"
  "guarded/open sign-in, server processor time|<= 1.3"
  "guarded/open rank-update write, server processor time|<= 1.3"
)
{
  printf 'figure|measured|goal\n'
  grep -a '^figure|' "$LOG" | cut -d'|' -f2- || true
  for row in "${expected[@]}"; do
    grep -aqF "figure|${row%%|*}|" "$LOG" || printf '%s|not measured|%s\n' "${row%%|*}" "${row#*|}"
  done
} | awk -F'|' '{ printf "  %-72s %-36s %s\n", $1, $2, $3 }'
exit "$status"
