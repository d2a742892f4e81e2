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
# An absolute path: the commands below change folder.
trap 'bash "$ROOT/scripts/pg-cluster.sh" stop "$SEO_PG_DIR" || true' EXIT
export SEO_PG_HOST SEO_PG_PORT SEO_PG_USER

run() {
  echo "== $*"
  xvfb-run -a -s "-screen 0 1280x1024x24" "$@" || { echo "!! $1 exited with $?"; status=1; }
  echo
}

status=0
while IFS= read -r bin; do
  case "$(basename "$bin")" in
    bench_app) run "$bin" 5 sqlite; run "$bin" 5 postgres ;;
    *) run "$bin" ;;
  esac
done < <(find "$BUILD_DIR/bench" -mindepth 2 -maxdepth 2 -type f -executable -name 'bench_*' | sort)
exit "$status"
