#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests and benchmarks.
#
#   eval "$(bash scripts/pg-cluster.sh start)"   # prints export lines: SEO_PG_HOST/PORT/USER/DIR
#   bash scripts/pg-cluster.sh stop [DIR]         # DIR defaults to $SEO_PG_DIR
#
# PostgreSQL refuses to run as root, so the cluster runs as the postgres user in a temporary folder
# that user owns, listening on 127.0.0.1 only, on a free port, with trust authentication.
set -euo pipefail

PG_BIN=${PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)}
[ -x "$PG_BIN/initdb" ] || { echo "pg-cluster: no PostgreSQL server found (apt-get install postgresql)" >&2; exit 1; }

as_postgres() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else sudo -u postgres -- "$@"; fi
}
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

port_free() {
  # Free when nothing answers on it.
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

start() {
  local dir
  dir=$(mktemp -d "${TMPDIR:-/tmp}/seo-pg.XXXXXX")
  as_root chown postgres:postgres "$dir"
  as_root chmod 700 "$dir"
  as_postgres "$PG_BIN/initdb" -D "$dir/data" -A trust -U postgres -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
    || as_postgres "$PG_BIN/initdb" -D "$dir/data" -A trust -U postgres -E UTF8 >"$dir/initdb.log" 2>&1 \
    || { echo "pg-cluster: initdb failed:" >&2; as_root cat "$dir/initdb.log" >&2; as_root rm -rf "$dir"; exit 1; }
  local port tries=0
  while :; do
    tries=$((tries + 1))
    port=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
    if port_free "$port" && as_postgres "$PG_BIN/pg_ctl" -D "$dir/data" -w -t 30 -l "$dir/log" \
         -o "-p $port -k $dir -c listen_addresses=127.0.0.1" start >/dev/null 2>&1; then
      break
    fi
    if [ "$tries" -ge 5 ]; then
      echo "pg-cluster: server did not start:" >&2
      as_root cat "$dir/log" >&2 || true
      as_root rm -rf "$dir"
      exit 1
    fi
  done
  echo "export SEO_PG_HOST=127.0.0.1"
  echo "export SEO_PG_PORT=$port"
  echo "export SEO_PG_USER=postgres"
  echo "export SEO_PG_DIR=$dir"
  echo "pg-cluster: started on 127.0.0.1:$port in $dir" >&2
}

stop() {
  local dir=${1:-${SEO_PG_DIR:-}}
  [ -n "$dir" ] || { echo "pg-cluster: stop needs the cluster folder (or SEO_PG_DIR)" >&2; exit 1; }
  case "$dir" in */seo-pg.*) ;; *) echo "pg-cluster: refusing to remove $dir" >&2; exit 1 ;; esac
  if [ -d "$dir/data" ]; then
    as_postgres "$PG_BIN/pg_ctl" -D "$dir/data" -w -t 30 -m fast stop >/dev/null 2>&1 || true
  fi
  as_root rm -rf "$dir"
  echo "pg-cluster: stopped and removed $dir" >&2
}

case "${1:-}" in
  start) start ;;
  stop) stop "${2:-}" ;;
  *) echo "usage: $0 start|stop [DIR]" >&2; exit 2 ;;
esac
