#!/usr/bin/env bash
# A throwaway high-availability PostgreSQL on this machine, on Debian's pg_auto_failover: a monitor,
# a primary and a synchronous secondary, each in a folder and on a port of its own (as they would
# be on three machines), as the postgres user, 127.0.0.1 only, trust authentication.
#
#   eval "$(bash scripts/pg-ha.sh start)"   # export lines: SEO_PG_HOST/PORT (both nodes, libpq
#                                            # multi-host style), SEO_PG_HA_PORTS, SEO_PG_USER,
#                                            # SEO_PG_DIR, SEO_PG_HA_MONITOR
#   bash scripts/pg-ha.sh status [DIR]       # the monitor's view of the nodes
#   bash scripts/pg-ha.sh failover [DIR]     # a planned switchover (pg_autoctl perform switchover)
#   bash scripts/pg-ha.sh kill-primary [DIR] # SIGKILL of the primary's postmaster (its keeper
#                                            # starts it again)
#   bash scripts/pg-ha.sh stop-node N [DIR]  # node N (1 or 2) lost whole: its keeper and its
#                                            # PostgreSQL killed
#   bash scripts/pg-ha.sh start-node N [DIR] # node N back; it rejoins as secondary
#   bash scripts/pg-ha.sh primary [DIR]      # the primary's port, from the monitor
#   bash scripts/pg-ha.sh wait-healthy [DIR] # until a primary and a secondary report (120 s)
#   bash scripts/pg-ha.sh stop [DIR]         # everything stopped, the folder removed
#
# Replication is synchronous (one synchronous standby: a commit is answered once the secondary has
# it; see start), so the secondary that is promoted holds every acknowledged commit. Both nodes carry the
# same server limits as scripts/pg-cluster.sh (idle transactions ended after 10 s, bytea_output
# escape, SEO_PG_MAX_CONNECTIONS, default 200), and a watchdog per node ends the client role's
# transactions past 15 s (it only acts where the node is primary; a standby has none).
# SEO_PG_HA_FAST=1 sets the monitor's failure detection to its tuned values (docs/scaling.md,
# "High availability"); the default keeps pg_auto_failover's own.
set -euo pipefail

PG_BIN=${PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)}
AUTOCTL=$(command -v pg_autoctl || true)

missing() {
  echo "pg-ha: $1 (bash scripts/install-deps.sh brings in postgresql-15-auto-failover and pg-auto-failover-cli)" >&2
  exit 3
}
[ -x "$PG_BIN/initdb" ] || missing "no PostgreSQL server found"
[ -n "$AUTOCTL" ] || missing "no pg_autoctl"
[ -f "$(dirname "$PG_BIN")/lib/pgautofailover.so" ] || missing "no pgautofailover extension for $PG_BIN"

as_postgres() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else sudo -u postgres -- "$@"; fi
}
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
free_port() {
  local p
  while :; do
    p=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
    port_free "$p" && { echo "$p"; return; }
  done
}

# pg_autoctl with its configuration and state inside DIR (not in the postgres user's home), the
# server's binaries first on PATH.
autoctl() {
  local dir=$1
  shift
  as_postgres env PATH="$PG_BIN:/usr/bin:/bin" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/share" \
    XDG_RUNTIME_DIR="$dir/run" PG_AUTOCTL_DEBUG=0 "$AUTOCTL" "$@"
}

monitor_uri() { echo "postgres://autoctl_node@127.0.0.1:$(cat "$1/monitor.port")/pg_auto_failover?sslmode=disable"; }

# SQL on the monitor's database, one value a line.
on_monitor() {
  as_postgres "$PG_BIN/psql" -X -qAt -h 127.0.0.1 -p "$(cat "$1/monitor.port")" -U autoctl_node \
    -d pg_auto_failover -c "$2"
}

# The server limits of the deployment, written before the first start, so the secondary's copy
# (pg_basebackup) carries them too.
server_settings() {
  cat <<EOF
listen_addresses = '127.0.0.1'
max_connections = ${SEO_PG_MAX_CONNECTIONS:-200}
idle_in_transaction_session_timeout = '10s'
bytea_output = 'escape'
EOF
}

# Starts "pg_autoctl run" for a node in the background, detached, logging to DIR/NAME.log.
run_node() {
  local dir=$1 name=$2
  as_postgres setsid sh -c 'exec "$@" >>"$0" 2>&1' "$dir/$name.log" \
    env PATH="$PG_BIN:/usr/bin:/bin" XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/share" \
    XDG_RUNTIME_DIR="$dir/run" "$AUTOCTL" run --pgdata "$dir/$name" </dev/null >/dev/null 2>&1 &
}

wait_for() {  # seconds, description, command...
  local bound=$1 what=$2 waited=0
  shift 2
  until "$@" >/dev/null 2>&1; do
    sleep 0.5
    waited=$((waited + 1))
    if [ "$waited" -ge $((bound * 2)) ]; then
      echo "pg-ha: $what not reached within ${bound}s" >&2
      return 1
    fi
  done
}

node_state_is() {  # dir, node name, state
  [ "$(on_monitor "$1" "select reportedstate from pgautofailover.node where nodename = '$2'")" = "$3" ]
}

healthy() {
  local states
  states=$(on_monitor "$1" "select string_agg(reportedstate::text || '/' || goalstate::text, ' ' order by reportedstate) from pgautofailover.node")
  [ "$states" = "primary/primary secondary/secondary" ]
}

start() {
  local dir mport p1 p2
  dir=$(mktemp -d "${TMPDIR:-/tmp}/seo-pgha.XXXXXX")
  as_root chown postgres:postgres "$dir"
  as_root chmod 700 "$dir"
  as_postgres mkdir -p "$dir/config" "$dir/share" "$dir/run"
  as_postgres chmod 700 "$dir/run"
  mport=$(free_port)
  echo "$mport" | as_postgres tee "$dir/monitor.port" >/dev/null
  if ! autoctl "$dir" create monitor --pgdata "$dir/monitor" --pgport "$mport" --hostname 127.0.0.1 \
      --listen 127.0.0.1 --auth trust --no-ssl --pgctl "$PG_BIN/pg_ctl" >"$dir/create-monitor.log" 2>&1; then
    echo "pg-ha: the monitor was not created:" >&2
    as_root tail -n 30 "$dir/create-monitor.log" >&2
    stop "$dir"
    exit 1
  fi
  run_node "$dir" monitor
  wait_for 60 "the monitor" on_monitor "$dir" "select 1" || { stop "$dir"; exit 1; }
  # Failure detection: the engine's defaults, or the tuned values (named in docs/scaling.md).
  if [ -n "${SEO_PG_HA_FAST:-}" ]; then
    as_postgres "$PG_BIN/psql" -X -qAt -h 127.0.0.1 -p "$mport" -U postgres -d pg_auto_failover \
      -c "ALTER SYSTEM SET pgautofailover.health_check_period = 1000" \
      -c "ALTER SYSTEM SET pgautofailover.health_check_timeout = 1000" \
      -c "ALTER SYSTEM SET pgautofailover.health_check_max_retries = 1" \
      -c "ALTER SYSTEM SET pgautofailover.health_check_retry_delay = 500" \
      -c "ALTER SYSTEM SET pgautofailover.node_considered_unhealthy_timeout = 3000" \
      -c "ALTER SYSTEM SET pgautofailover.primary_demote_timeout = 5000" \
      -c "SELECT pg_reload_conf()" >/dev/null
  fi

  # The first node: our own initdb with the deployment's limits, then registered as it is.
  p1=$(free_port)
  as_postgres "$PG_BIN/initdb" -D "$dir/node1" -A trust -U postgres -E UTF8 --locale=C.UTF-8 \
    >"$dir/initdb.log" 2>&1 || as_postgres "$PG_BIN/initdb" -D "$dir/node1" -A trust -U postgres -E UTF8 \
    >"$dir/initdb.log" 2>&1
  server_settings | as_postgres tee -a "$dir/node1/postgresql.conf" >/dev/null
  create_node "$dir" node1 "$p1" || { stop "$dir"; exit 1; }
  wait_for 90 "node1 as primary" node_state_is "$dir" node1 single || { stop "$dir"; exit 1; }
  p2=$(free_port)
  create_node "$dir" node2 "$p2" || { stop "$dir"; exit 1; }
  wait_for 120 "a primary and a secondary" healthy "$dir" || { stop "$dir"; exit 1; }
  # One synchronous standby. pg_auto_failover 2.0 counts number_sync_standbys beyond the one it
  # always waits for: with a single secondary it refuses 1 and its 0 already writes
  # synchronous_standby_names = 'ANY 1 (the secondary)' (checked below, as pg_stat_replication
  # shows it).
  wait_for 60 "synchronous replication" sync_on "$dir" || { stop "$dir"; exit 1; }
  start_watchdogs "$dir"
  echo "export SEO_PG_HOST=127.0.0.1,127.0.0.1"
  echo "export SEO_PG_PORT=$p1,$p2"
  echo "export SEO_PG_HA_PORTS=$p1,$p2"
  echo "export SEO_PG_USER=postgres"
  echo "export SEO_PG_DIR=$dir"
  echo "export SEO_PG_HA_MONITOR='$(monitor_uri "$dir")'"
  echo "pg-ha: monitor on 127.0.0.1:$mport, nodes on 127.0.0.1:$p1 (primary) and :$p2, in $dir" >&2
}

sync_on() {
  local port
  port=$(primary_port "$1") || return 1
  [ -n "$(as_postgres "$PG_BIN/psql" -X -qAt -h 127.0.0.1 -p "$port" -U postgres -d postgres \
    -c "select 1 from pg_stat_replication where sync_state in ('sync', 'quorum')")" ]
}

create_node() {
  local dir=$1 name=$2 port=$3
  echo "$port" | as_postgres tee "$dir/$name.port" >/dev/null
  if ! autoctl "$dir" create postgres --pgdata "$dir/$name" --pgport "$port" --hostname 127.0.0.1 \
      --listen 127.0.0.1 --name "$name" --auth trust --no-ssl --pgctl "$PG_BIN/pg_ctl" --username postgres \
      --dbname postgres --monitor "$(monitor_uri "$dir")" >"$dir/create-$name.log" 2>&1; then
    echo "pg-ha: $name was not created:" >&2
    as_root tail -n 30 "$dir/create-$name.log" >&2
    return 1
  fi
  # Tuned: a primary cut off from the monitor and its standby stops taking writes after 3 s (the
  # engine's 20 s), before the monitor's 5 s wait for its demotion ends and the standby is
  # promoted: never two primaries.
  if [ -n "${SEO_PG_HA_FAST:-}" ]; then
    autoctl "$dir" config set --pgdata "$dir/$name" timeout.network_partition_timeout 3 >/dev/null
  fi
  run_node "$dir" "$name"
}

# The port of the node the monitor names primary (also while it is only "wait_primary", alone).
primary_port() {
  local port
  port=$(on_monitor "$1" "select nodeport from pgautofailover.node where goalstate in ('primary', 'wait_primary', 'single') and reportedstate in ('primary', 'wait_primary', 'single') limit 1") || return 1
  [ -n "$port" ] && echo "$port"
}

# The watchdog of scripts/pg-cluster.sh, one per node: a session of the administrator that ends the
# client role's overdue transactions once a second; it reconnects when its node restarts.
start_watchdogs() {
  local dir=$1 name sql
  sql="SELECT count(*) FILTER (WHERE pg_terminate_backend(pid)) FROM pg_stat_activity WHERE usename = 'seo_client' AND pid <> pg_backend_pid() AND (now() - xact_start > interval '15 seconds' OR (state LIKE 'idle in transaction%' AND now() - state_change > interval '10 seconds'));"
  for name in node1 node2; do
    as_postgres setsid sh -c '
      dir=$1 sql=$2 port=$(cat "$dir/$4.port")
      while [ -d "$dir/$4" ]; do
        while [ -d "$dir/$4" ]; do printf "%s\n" "$sql"; sleep 1; done |
          "$3/psql" -X -q -A -t -h 127.0.0.1 -p "$port" -U postgres -d postgres >/dev/null 2>&1
        sleep 1
      done &
      echo $! >"$dir/watchdog-$4.pid"' sh "$dir" "$sql" "$PG_BIN" "$name" </dev/null >/dev/null 2>&1
  done
}

# The pids of a node's keeper (pg_autoctl run) and of its postmaster.
keeper_pids() { pgrep -u postgres -f -- "^$AUTOCTL run --pgdata $1/$2\$" || true; }
postmaster_pid() { as_root head -n 1 "$1/$2/postmaster.pid" 2>/dev/null || true; }

# Everything of a node at once: its keeper (pg_autoctl run, the leader of a session of its own)
# and every process in that session, the server's too, as when its machine is lost.
kill_node() {
  local dir=$1 name=$2 pid sids="" own
  for pid in $(keeper_pids "$dir" "$name") $(postmaster_pid "$dir" "$name"); do
    sids="$sids $(ps -o sid= -p "$pid" 2>/dev/null || true)"
  done
  own=$(ps -o sid= -p $$ | tr -d ' ')
  for pid in $sids; do
    # Never the session this script runs in (nor none).
    [ "$pid" -gt 1 ] && [ "$pid" != "$own" ] || continue
    as_root pkill -KILL -s "$pid" 2>/dev/null || true
  done
}

node_of_port() {
  local name
  for name in node1 node2; do
    [ "$(cat "$1/$name.port" 2>/dev/null)" = "$2" ] && { echo "$name"; return; }
  done
  return 1
}

check_dir() {
  local dir=${1:-${SEO_PG_DIR:-}}
  case "$dir" in */seo-pgha.*) ;; *) echo "pg-ha: not a pg-ha folder: '$dir'" >&2; exit 1 ;; esac
  [ -d "$dir" ] || { echo "pg-ha: no folder $dir" >&2; exit 1; }
  echo "$dir"
}

stop() {
  local dir=$1 name pid waited
  for name in node1 node2 monitor; do
    if [ -d "$dir/$name" ]; then
      autoctl "$dir" stop --pgdata "$dir/$name" --fast >/dev/null 2>&1 || true
    fi
  done
  for name in node1 node2 monitor; do
    waited=0
    while [ -n "$(keeper_pids "$dir" "$name")" ] && [ "$waited" -lt 100 ]; do sleep 0.1; waited=$((waited + 1)); done
    kill_node "$dir" "$name"
  done
  # The watchdogs: each a session of its own, ended whole.
  for name in node1 node2; do
    pid=$(as_root cat "$dir/watchdog-$name.pid" 2>/dev/null || true)
    [ -z "$pid" ] || pid=$(ps -o sid= -p "$pid" 2>/dev/null || true)
    [ -z "$pid" ] || as_root pkill -KILL -s "$pid" 2>/dev/null || true
  done
  as_root rm -rf "$dir"
  echo "pg-ha: stopped and removed $dir" >&2
}

case "${1:-}" in
  start) start ;;
  stop) stop "$(check_dir "${2:-}")" ;;
  status)
    dir=$(check_dir "${2:-}")
    autoctl "$dir" show state --pgdata "$dir/monitor"
    autoctl "$dir" show settings --pgdata "$dir/monitor"
    ;;
  primary) primary_port "$(check_dir "${2:-}")" ;;
  wait-healthy)
    dir=$(check_dir "${2:-}")
    wait_for 120 "a primary and a secondary" healthy "$dir"
    ;;
  failover)
    dir=$(check_dir "${2:-}")
    autoctl "$dir" perform switchover --pgdata "$dir/monitor" --wait 120 >"$dir/switchover.log" 2>&1 \
      || { as_root tail -n 20 "$dir/switchover.log" >&2; exit 1; }
    primary_port "$dir"
    ;;
  kill-primary)
    dir=$(check_dir "${2:-}")
    name=$(node_of_port "$dir" "$(primary_port "$dir")")
    pid=$(postmaster_pid "$dir" "$name")
    as_root kill -KILL "$pid"
    echo "$name"
    ;;
  stop-node)
    dir=$(check_dir "${3:-}")
    kill_node "$dir" "node${2:?node number}"
    ;;
  start-node)
    dir=$(check_dir "${3:-}")
    run_node "$dir" "node${2:?node number}"
    ;;
  *) echo "usage: $0 start|stop|status|failover|kill-primary|stop-node N|start-node N|primary|wait-healthy [DIR]" >&2; exit 2 ;;
esac
