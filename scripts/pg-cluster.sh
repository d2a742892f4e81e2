#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests and benchmarks.
#
#   eval "$(bash scripts/pg-cluster.sh start)"   # prints export lines: SEO_PG_HOST/PORT/USER/DIR
#                                                 # and SEO_PG_POOLER_PORT
#   bash scripts/pg-cluster.sh stop [DIR]         # DIR defaults to $SEO_PG_DIR
#
# PostgreSQL refuses to run as root, so the cluster runs as the postgres user in a temporary folder
# that user owns, listening on 127.0.0.1 only, on a free port, with trust authentication. In front
# of it a PgBouncer (Debian's pgbouncer) pools server connections in transaction mode on a second
# free port, as the same user, from DIR/pooler; every database of the cluster is reachable through
# it. Set SEO_PG_NO_POOLER=1 to leave it out, SEO_PG_MAX_CONNECTIONS=N for more server connections
# than the cluster's 200, SEO_PG_POOLERS=N for N poolers side by side (SEO_PG_POOLER_PORTS lists
# their ports; SEO_PG_POOLER_PORT is the first), SEO_PG_LOG_LOCK_WAITS=MS to log lock waits longer
# than MS, SEO_PG_RESET_QUERY='DISCARD ALL' for another reset between clients (to measure it).
# SEO_PG_AUTH=scram (with SEO_PG_NO_POOLER=1) makes it a cluster like a deployment's: every TCP login
# needs its password (scram-sha-256), the administrator's is generated and printed as
# SEO_PG_PASSWORD, so nobody who only knows the port reaches the superuser.
#
# Both carry the deployment's limits (docs/scaling.md, "Recovery and limits"): the server ends a transaction
# left idle for 10 s and starts every session with bytea_output escape (what Qt's driver sets when
# it opens, so that SET changes nothing on a pooled server connection); the pooler does the same
# to idle transactions, ends a query after 60 s, retries a failed server login after 1 s and resets
# every server connection (RESET ALL) before the next client gets it, so no client's SET reaches
# another. A watchdog (one psql session of the administrator, DIR/watchdog.pid) ends every
# transaction of the client role seo_client (and of seo_client_pooler, the role seo-service's own
# poolers log in as) older than 15 s or idle in a transaction for 10 s, whatever that client has
# SET: the same bound as seo-service's (service/TransactionWatchdog.cpp).
#
# This cluster's poolers log in to the server as each client's own role: they serve the
# administrator (the open deployment's pooled test runs) and the client role through one entry,
# and PgBouncer forces one server role per database entry, not per client role. So the test
# cluster's seo_client has no bound on sessions of its own (the tests and benchmarks open many
# direct client connections); seo-service's deployments carry the bound (docs/scaling.md, "Recovery
# and limits").
#
#   bash scripts/pg-cluster.sh checkpoint [DIR]       # a CHECKPOINT, as before a planned restart
#   bash scripts/pg-cluster.sh restart-server [DIR]   # a fast stop and start of PostgreSQL only
#   bash scripts/pg-cluster.sh restart-pooler [DIR]   # PgBouncer only, on the same port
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

server_options() {
  # One line: pg_ctl puts it into a shell command. SEO_PG_LOG_LOCK_WAITS=MS: every wait for a lock
  # longer than MS goes to DIR/log, with its length once it ends (the benchmark reads the longest).
  echo "-c listen_addresses=127.0.0.1 -c max_connections=${SEO_PG_MAX_CONNECTIONS:-200}" \
    "-c idle_in_transaction_session_timeout=10s -c bytea_output=escape" \
    "${SEO_PG_LOG_LOCK_WAITS:+-c log_lock_waits=on -c deadlock_timeout=${SEO_PG_LOG_LOCK_WAITS}ms}"
}

start() {
  local dir
  if [ "${SEO_PG_AUTH:-trust}" = scram ] && [ -z "${SEO_PG_NO_POOLER:-}" ]; then
    echo "pg-cluster: SEO_PG_AUTH=scram goes with SEO_PG_NO_POOLER=1 (seo-service starts its own)" >&2
    exit 1
  fi
  dir=$(mktemp -d "${TMPDIR:-/tmp}/seo-pg.XXXXXX")
  as_root chown postgres:postgres "$dir"
  as_root chmod 700 "$dir"
  local auth=(-A trust) password=""
  if [ "${SEO_PG_AUTH:-trust}" = scram ]; then
    # As a deployment: every TCP login with its password (scram-sha-256), the administrator's
    # generated here; only the unix socket in DIR (the postgres user's alone) trusts its peer.
    password=$(od -An -N24 -tx1 /dev/urandom | tr -d ' \n')
    printf '%s\n' "$password" | as_postgres tee "$dir/.pgpass-initdb" >/dev/null
    auth=(--auth-local=trust --auth-host=scram-sha-256 --pwfile="$dir/.pgpass-initdb")
  fi
  as_postgres "$PG_BIN/initdb" -D "$dir/data" "${auth[@]}" -U postgres -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
    || as_postgres "$PG_BIN/initdb" -D "$dir/data" "${auth[@]}" -U postgres -E UTF8 >"$dir/initdb.log" 2>&1 \
    || { echo "pg-cluster: initdb failed:" >&2; as_root cat "$dir/initdb.log" >&2; as_root rm -rf "$dir"; exit 1; }
  local port tries=0
  while :; do
    tries=$((tries + 1))
    port=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
    if port_free "$port" && as_postgres "$PG_BIN/pg_ctl" -D "$dir/data" -w -t 30 -l "$dir/log" \
         -o "-p $port -k $dir $(server_options)" start >/dev/null 2>&1; then
      break
    fi
    if [ "$tries" -ge 5 ]; then
      echo "pg-cluster: server did not start:" >&2
      as_root cat "$dir/log" >&2 || true
      as_root rm -rf "$dir"
      exit 1
    fi
  done
  start_watchdog "$dir" "$port"
  local pooler_port="" pooler_ports="" p i
  if [ -z "${SEO_PG_NO_POOLER:-}" ]; then
    for i in $(seq 1 "${SEO_PG_POOLERS:-1}"); do
      p=$(start_pooler "$dir" "$port" "$i") || { stop "$dir"; exit 1; }
      [ -n "$pooler_port" ] || pooler_port=$p
      pooler_ports=${pooler_ports:+$pooler_ports,}$p
    done
  fi
  echo "export SEO_PG_HOST=127.0.0.1"
  echo "export SEO_PG_PORT=$port"
  echo "export SEO_PG_USER=postgres"
  echo "export SEO_PG_DIR=$dir"
  [ -z "$password" ] || echo "export SEO_PG_PASSWORD=$password"
  [ -z "$pooler_port" ] || echo "export SEO_PG_POOLER_PORT=$pooler_port"
  [ -z "$pooler_ports" ] || echo "export SEO_PG_POOLER_PORTS=$pooler_ports"
  echo "pg-cluster: started on 127.0.0.1:$port in $dir" >&2
}

# The statement seo-service's watchdog runs, for the client role of every database of the cluster.
watchdog_statement() {
  echo "SELECT count(*) FILTER (WHERE pg_terminate_backend(pid)) FROM pg_stat_activity" \
    "WHERE usename IN ('seo_client', 'seo_client_pooler') AND pid <> pg_backend_pid() AND" \
    "(now() - xact_start > interval '15 seconds' OR" \
    "(state LIKE 'idle in transaction%' AND now() - state_change > interval '10 seconds'));"
}

# One administrator's psql fed the watchdog's statement once a second, as long as the cluster's
# folder holds a running server; it ends with the server or when stop kills it.
start_watchdog() {
  local dir=$1 port=$2 sql
  sql=$(watchdog_statement)
  as_postgres setsid sh -c '
    dir=$1 sql=$2
    while [ -f "$dir/data/postmaster.pid" ]; do printf "%s\n" "$sql"; sleep 1; done |
      "$3/psql" -X -q -A -t -h "$dir" -p "$4" -U postgres -d postgres -v ON_ERROR_STOP=0 \
        >/dev/null 2>&1 &
    echo $! >"$dir/watchdog.pid"' sh "$dir" "$sql" "$PG_BIN" "$port" </dev/null >/dev/null 2>&1
}

stop_watchdog() {
  local pid
  pid=$(as_root cat "$1/watchdog.pid" 2>/dev/null) || return 0
  [ -n "$pid" ] && as_root kill -TERM "$pid" 2>/dev/null || true
}

# PgBouncer in transaction mode in front of the cluster on 127.0.0.1; prints its port. The first
# lives in DIR/pooler, a second (SEO_PG_POOLERS=2) in DIR/pooler2, and so on.
start_pooler() {
  local dir=$1 pg_port=$2 pooler=$1/pooler bin
  [ "${3:-1}" = 1 ] || pooler=$1/pooler$3
  bin=$(command -v pgbouncer || echo /usr/sbin/pgbouncer)
  [ -x "$bin" ] || { echo "pg-cluster: no pgbouncer (apt-get install pgbouncer)" >&2; return 1; }
  as_postgres mkdir -p "$pooler"
  # Trust, as the cluster itself; the pooler still has to know the names.
  printf '"postgres" ""\n"seo_client" ""\n' | as_postgres tee "$pooler/userlist.txt" >/dev/null
  local port tries=0
  while :; do
    tries=$((tries + 1))
    port=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
    if port_free "$port"; then
      as_postgres tee "$pooler/pgbouncer.ini" >/dev/null <<EOF
[databases]
* = host=127.0.0.1 port=$pg_port

[pgbouncer]
listen_addr = 127.0.0.1
listen_port = $port
listen_backlog = 4096
unix_socket_dir =
auth_type = trust
auth_file = $pooler/userlist.txt
pool_mode = transaction
max_client_conn = 5000
default_pool_size = 20
query_wait_timeout = 20
query_timeout = 60
idle_transaction_timeout = 10
server_reset_query = ${SEO_PG_RESET_QUERY:-RESET ALL}
server_reset_query_always = 1
server_login_retry = 1
server_connect_timeout = 5
# The tests make dozens of databases; a pooler that kept an idle server connection for each of them
# (600 s by default) filled the server before the suite ended.
server_idle_timeout = 10
logfile = $pooler/pgbouncer.log
syslog = 0
pidfile = $pooler/pgbouncer.pid
admin_users = postgres
EOF
      # runuser starts from the default descriptor limit: raise it on the far side.
      if as_postgres sh -c 'ulimit -n "$(ulimit -Hn)"; exec "$@"' sh "$bin" -d -q "$pooler/pgbouncer.ini" >/dev/null 2>&1; then
        local waited=0
        while port_free "$port" && [ "$waited" -lt 50 ]; do sleep 0.1; waited=$((waited + 1)); done
        if ! port_free "$port"; then
          echo "pg-cluster: PgBouncer on 127.0.0.1:$port" >&2
          echo "$port"
          return 0
        fi
      fi
    fi
    if [ "$tries" -ge 5 ]; then
      echo "pg-cluster: PgBouncer did not start:" >&2
      as_root cat "$pooler/pgbouncer.log" >&2 || true
      return 1
    fi
  done
}

stop_pooler() {
  local folder
  for folder in "$1"/pooler*; do stop_pooler_in "$folder"; done
}

stop_pooler_in() {
  local pidfile=$1/pgbouncer.pid pid waited=0
  as_root test -f "$pidfile" || return 0
  pid=$(as_root cat "$pidfile")
  [ -n "$pid" ] || return 0
  as_root kill -TERM "$pid" 2>/dev/null || return 0
  while as_root kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 50 ]; do sleep 0.1; waited=$((waited + 1)); done
  as_root kill -KILL "$pid" 2>/dev/null || true
}

stop() {
  local dir=${1:-${SEO_PG_DIR:-}}
  [ -n "$dir" ] || { echo "pg-cluster: stop needs the cluster folder (or SEO_PG_DIR)" >&2; exit 1; }
  case "$dir" in */seo-pg.*) ;; *) echo "pg-cluster: refusing to remove $dir" >&2; exit 1 ;; esac
  stop_pooler "$dir"
  stop_watchdog "$dir"
  if [ -d "$dir/data" ]; then
    as_postgres "$PG_BIN/pg_ctl" -D "$dir/data" -w -t 30 -m fast stop >/dev/null 2>&1 || true
  fi
  as_root rm -rf "$dir"
  echo "pg-cluster: stopped and removed $dir" >&2
}

# PostgreSQL stopped (fast: sessions end, as in a crash or a failover) and started again on its
# port with its options. A checkpoint first, as before a planned restart, so that the stop itself
# writes little (on a busy disk a shutdown checkpoint can take most of a minute); the start is
# attempted even when the stop ran out of time.
checkpoint_server() {
  local dir=${1:-${SEO_PG_DIR:-}} port
  [ -d "$dir/data" ] || { echo "pg-cluster: no cluster in '$dir'" >&2; exit 1; }
  port=$(as_root sed -n 4p "$dir/data/postmaster.pid")
  as_postgres "$PG_BIN/psql" -h "$dir" -p "$port" -U postgres -d postgres -qAt -c CHECKPOINT >/dev/null || true
}

restart_server() {
  local dir=${1:-${SEO_PG_DIR:-}} port
  [ -d "$dir/data" ] || { echo "pg-cluster: no cluster in '$dir'" >&2; exit 1; }
  port=$(as_root sed -n 4p "$dir/data/postmaster.pid")
  checkpoint_server "$dir"
  as_postgres "$PG_BIN/pg_ctl" -D "$dir/data" -w -t 120 -m fast stop >/dev/null || true
  as_postgres "$PG_BIN/pg_ctl" -D "$dir/data" -w -t 120 -l "$dir/log" \
    -o "-p $port -k $dir $(server_options)" start >/dev/null
  stop_watchdog "$dir"
  start_watchdog "$dir" "$port"
}

# PgBouncer stopped and started again with its configuration (clients lose their connections).
restart_pooler() {
  local dir=${1:-${SEO_PG_DIR:-}} bin port waited=0
  as_root test -f "$dir/pooler/pgbouncer.ini" || { echo "pg-cluster: no pooler in '$dir'" >&2; exit 1; }
  bin=$(command -v pgbouncer || echo /usr/sbin/pgbouncer)
  port=$(as_root sed -n 's/^listen_port = //p' "$dir/pooler/pgbouncer.ini")
  stop_pooler_in "$dir/pooler"
  while ! port_free "$port" && [ "$waited" -lt 50 ]; do sleep 0.1; waited=$((waited + 1)); done
  as_postgres sh -c 'ulimit -n "$(ulimit -Hn)"; exec "$@"' sh "$bin" -d -q "$dir/pooler/pgbouncer.ini" >/dev/null 2>&1
  waited=0
  while port_free "$port" && [ "$waited" -lt 50 ]; do sleep 0.1; waited=$((waited + 1)); done
  ! port_free "$port"
}

case "${1:-}" in
  start) start ;;
  checkpoint) checkpoint_server "${2:-}" ;;
  restart-server) restart_server "${2:-}" ;;
  restart-pooler) restart_pooler "${2:-}" ;;
  stop) stop "${2:-}" ;;
  *) echo "usage: $0 start|stop|checkpoint|restart-server|restart-pooler [DIR]" >&2; exit 2 ;;
esac
