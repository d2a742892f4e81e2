#!/usr/bin/env bash
# The run command: installs what is missing, builds, prepares the demo working folder demo/ once
# (kept between runs; --reset makes it anew), starts seo-service in the background (bootstrap
# endpoint and simulated sites on 127.0.0.1), opens the client in demo/, and stops the service when
# the client exits.
#
#   bash scripts/run-demo.sh [--reset] [--port N] [--no-build] [--guarded]
#
# --guarded: the service database on a throwaway PostgreSQL cluster (scripts/pg-cluster.sh, made
# for this run and removed after it; scram-sha-256 for every TCP login, the superuser's password
# generated) in the guarded deployment, reached through PgBouncer: the client role has no table
# rights and calls the service's functions. Its working folder is demo-guarded/.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
ROOT=$PWD
DEMO=$ROOT/demo
BUILD_DIR=${BUILD_DIR:-build}
RESET=0
BUILD=1
GUARDED=0
PORT=${SEO_DEMO_PORT:-18080}

while [ $# -gt 0 ]; do
  case "$1" in
    --reset) RESET=1 ;;
    --port) PORT=$2; shift ;;
    --no-build) BUILD=0 ;;
    --guarded) GUARDED=1 ;;
    -h|--help) sed -n '2,14p' "$0"; exit 0 ;;
    *) echo "run-demo: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<'MSG'
run-demo: no display. Run it on a virtual display or without one:
  xvfb-run -a bash scripts/run-demo.sh
  QT_QPA_PLATFORM=offscreen bash scripts/run-demo.sh
MSG
  exit 1
fi

if [ "$BUILD" = 1 ]; then
  bash scripts/install-deps.sh
  bash scripts/build.sh
fi

SERVICE=$ROOT/$BUILD_DIR/service/seo-service
CLIENT=$ROOT/$BUILD_DIR/app/seo-client
HISTORY_SEED=$ROOT/$BUILD_DIR/history/seo-history-seed

if [ "$GUARDED" = 1 ]; then
  DEMO=$ROOT/demo-guarded
  # Like a deployment: TCP logins by password only (the administrator's generated for the run and
  # handed to seo-service through libpq's PGPASSWORD, not its command line).
  PG_ENV=$(SEO_PG_AUTH=scram SEO_PG_NO_POOLER=1 bash scripts/pg-cluster.sh start)
  eval "$PG_ENV"
  export PGPASSWORD=$SEO_PG_PASSWORD
  CLEANUP_PG='bash "$ROOT/scripts/pg-cluster.sh" stop "$SEO_PG_DIR" || true'
  trap "$CLEANUP_PG" EXIT
  # The database is the cluster's, made anew for each run; --db only places the engine scenarios.
  SERVICE_DB=(--backend postgres --pg-host "$SEO_PG_HOST" --pg-port "$SEO_PG_PORT"
              --pg-user "$SEO_PG_USER" --pg-database seo_demo --guarded --pooler 1
              --pg-socket-dir "$SEO_PG_DIR" --db "$DEMO/service.sqlite")
else
  CLEANUP_PG=true
  SERVICE_DB=(--backend sqlite --db "$DEMO/service.sqlite")
fi

if [ "$RESET" = 1 ] && [ -d "$DEMO" ]; then
  echo "run-demo: removing the demo folder"
  rm -rf "$DEMO"
fi

if [ ! -f "$DEMO/.prepared" ]; then
  echo "run-demo: preparing $DEMO (port $PORT)"
  mkdir -p "$DEMO"
  # Creates the SQLite database with the schema and the demo seed, prints the seeded codes.
  SEED=$("$SERVICE" "${SERVICE_DB[@]}" --port "$PORT" --seed --init-only)
  PROMOTER=$(printf '%s\n' "$SEED" | sed -n 's/^promoter_code=//p')
  [ -n "$PROMOTER" ] || { echo "run-demo: the service printed no promoter code" >&2; exit 1; }
  printf '%s\n' "$PROMOTER" >"$DEMO/general.ini"
  cat >"$DEMO/client.ini" <<INI
[client]
bootstrap_url=http://127.0.0.1:$PORT/geturl/dataurl.php
bootstrap_user=olednbmk
bootstrap_pass=kaw#@q
support_address=http://127.0.0.1:$PORT/
google_url=http://www.google.localhost:$PORT
google_fr_url=http://www.google.fr.localhost:$PORT
baidu_url=http://www.baidu.localhost:$PORT
sogou_url=http://www.sogou.localhost:$PORT
translator_url=http://translator.localhost:$PORT/
echo_url=http://127.0.0.1:$PORT/ip.php
INI
  echo "$PORT" >"$DEMO/.port"
  printf '%s\n' "$SEED" >"$DEMO/.prepared"
fi
PORT=$(cat "$DEMO/.port")

# A few weeks of rank history for the demo account, so its keywords show a chart at once (also
# for a demo folder prepared before the history existed; the seeder skips a seeded account).
DEMO_CODE=$(sed -n 's/^demo_code=//p' "$DEMO/.prepared")
if [ "$GUARDED" = 0 ] && [ -n "$DEMO_CODE" ] && [ -x "$HISTORY_SEED" ]; then
  "$HISTORY_SEED" "$DEMO/service.sqlite" "$DEMO_CODE" "$DEMO/history.sqlite" ||
    echo "run-demo: the demo history was not seeded; the client runs without it" >&2
fi

if (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; then
  echo "run-demo: port $PORT is taken; stop what listens there, or run with --reset --port N" >&2
  exit 1
fi

"$SERVICE" "${SERVICE_DB[@]}" --port "$PORT" --seed &
SERVICE_PID=$!
trap 'kill -TERM "$SERVICE_PID" 2>/dev/null || true; wait "$SERVICE_PID" 2>/dev/null || true; '"$CLEANUP_PG" EXIT

for _ in $(seq 1 100); do
  (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null && break
  kill -0 "$SERVICE_PID" 2>/dev/null || { echo "run-demo: seo-service did not start" >&2; exit 1; }
  sleep 0.1
done

echo "run-demo: service on http://127.0.0.1:$PORT; demo account:"
sed -n 's/^demo_\(user\|password\)=/  \1: /p' "$DEMO/.prepared"

# Qt WebEngine needs its sandbox off when run as root.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"

cd "$DEMO"
status=0
"$CLIENT" || status=$?
exit "$status"
