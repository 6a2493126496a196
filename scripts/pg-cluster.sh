#!/usr/bin/env bash
# A private PostgreSQL cluster for the tests: initdb in a temporary folder
# (as the postgres user when run as root), trust authentication on loopback
# for the postgres superuser and passwords for every other login (so tests
# of store and operator logins connect with their own), a local port. "start" prints the RAVELO_TEST_PG connection text and the
# folder; "stop DIR" stops it and removes the folder.
set -euo pipefail
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$bindir" ] || { echo "PostgreSQL server binaries not found" >&2; exit 1; }
as_pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
case "${1:-}" in
  start)
    port=${2:-$(( 55000 + RANDOM % 2000 ))}
    dir=$(mktemp -d /tmp/ravelo-pg.XXXXXX)
    [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$dir"
    as_pg "$bindir/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
      || { cat "$dir/initdb.log" >&2; exit 1; }
    as_pg tee "$dir/data/pg_hba.conf" >/dev/null <<'HBA'
local all postgres trust
host  all postgres 127.0.0.1/32 trust
local all all scram-sha-256
host  all all 127.0.0.1/32 scram-sha-256
HBA
    as_pg "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c fsync=off -c synchronous_commit=off -c max_connections=200 -c timezone=UTC -c log_timezone=UTC" \
      start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
    echo "host=127.0.0.1 port=$port user=postgres dbname=postgres"
    echo "$dir"
    ;;
  stop)
    dir=${2:?folder}
    as_pg "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$dir"
    ;;
  *)
    echo "usage: $0 start [port] | stop DIR" >&2; exit 2 ;;
esac
