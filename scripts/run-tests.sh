#!/usr/bin/env bash
# The test command: installs what is missing, builds, starts a throwaway PostgreSQL cluster, runs
# every test with ctest on a virtual display, stops the cluster. Exits non-zero on any failure.
# Extra arguments go to ctest (for example: -L service, -R tst_schema).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT=$(pwd)

bash scripts/install-deps.sh
bash scripts/build.sh

# Two poolers side by side: the tests of a user keeping his pooler need both.
PG_ENV=$(SEO_PG_POOLERS=${SEO_PG_POOLERS:-2} bash scripts/pg-cluster.sh start)  # fails the run when the server cannot start
eval "$PG_ENV"
# An absolute path: the commands below change folder.
trap 'bash "$ROOT/scripts/pg-cluster.sh" stop "$SEO_PG_DIR" || true' EXIT
export SEO_PG_HOST SEO_PG_PORT SEO_PG_USER SEO_PG_POOLER_PORT SEO_PG_POOLER_PORTS SEO_PG_DIR

cd "${BUILD_DIR:-build}"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure "$@"
