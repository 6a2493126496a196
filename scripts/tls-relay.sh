#!/usr/bin/env bash
# Servers on an address of this machine that is not a loopback one, for the
# tests of the server account sets' TLS rule.
#   start PGHOST PGPORT  adds a private address 10.77.x.y/32 to lo, makes a
#       certificate authority and a server certificate for that address,
#       starts a second PostgreSQL cluster with ssl=on, and relays two ports
#       of the address with socat: one to the given server (no TLS), one to
#       the TLS cluster. Prints ADDRESS=, PLAIN_PORT=, TLS_PORT=, CA_FILE=
#       and DIR= lines.
#   stop DIR  stops the relays and the cluster, removes the address and DIR.
# Exits 3 when this machine lets no address be added (no CAP_NET_ADMIN).
set -euo pipefail
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
as_pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
case "${1:-}" in
  start)
    pghost=${2:?PGHOST}
    pgport=${3:?PGPORT}
    [ -n "$bindir" ] || { echo "PostgreSQL server binaries not found" >&2; exit 1; }
    for tool in ip socat openssl; do
      command -v "$tool" >/dev/null || { echo "$tool not found" >&2; exit 1; }
    done
    dir=$(mktemp -d /tmp/ravelo-tls.XXXXXX)
    chmod 755 "$dir"
    # A start that fails half way leaves nothing behind.
    trap 'rc=$?; [ "$rc" -eq 0 ] || "$0" stop "$dir" >/dev/null 2>&1; exit $rc' EXIT
    # An address of this run's own, so runs at once never share one.
    n=$$
    address=
    for _ in $(seq 1 50); do
      candidate="10.77.$(( (n / 250) % 250 + 1 )).$(( n % 250 + 2 ))"
      if ! ip -o addr show | grep -q " $candidate/"; then
        if ip addr add "$candidate/32" dev lo 2>"$dir/ip.log"; then
          address=$candidate
          break
        fi
        if grep -qi "not permitted" "$dir/ip.log"; then
          rm -rf "$dir"
          echo "no address can be added here (no CAP_NET_ADMIN)" >&2
          exit 3
        fi
      fi
      n=$(( n + 7919 ))
    done
    [ -n "$address" ] || { cat "$dir/ip.log" >&2; rm -rf "$dir"; exit 1; }
    echo "$address" >"$dir/address"

    # The authority and a certificate naming the address.
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Ravelo test CA" \
      -keyout "$dir/ca.key" -out "$dir/ca.crt" >/dev/null 2>&1
    openssl req -newkey rsa:2048 -nodes -subj "/CN=$address" \
      -keyout "$dir/server.key" -out "$dir/server.csr" >/dev/null 2>&1
    printf 'subjectAltName=IP:%s\n' "$address" >"$dir/san.ext"
    openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.crt" -CAkey "$dir/ca.key" -CAcreateserial \
      -days 2 -extfile "$dir/san.ext" -out "$dir/server.crt" >/dev/null 2>&1
    chmod 644 "$dir/ca.crt"

    mkdir "$dir/pg"
    cp "$dir/server.crt" "$dir/server.key" "$dir/pg/"
    chmod 600 "$dir/pg/server.key"
    [ "$(id -u)" -eq 0 ] && chown -R postgres:postgres "$dir/pg"
    as_pg "$bindir/initdb" -D "$dir/pg/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
      || { cat "$dir/initdb.log" >&2; exit 1; }
    # A port another run may hold already: the next one is tried.
    started=
    for _ in $(seq 1 5); do
      tlsport=$(( 57000 + RANDOM % 2000 ))
      if as_pg "$bindir/pg_ctl" -D "$dir/pg/data" -l "$dir/pg/server.log" -w -t 60 \
        -o "-c listen_addresses=127.0.0.1 -p $tlsport -k $dir/pg -c fsync=off -c ssl=on -c ssl_cert_file=$dir/pg/server.crt -c ssl_key_file=$dir/pg/server.key" \
        start >/dev/null; then
        started=1
        break
      fi
    done
    [ -n "$started" ] || { cat "$dir/pg/server.log" >&2; exit 1; }

    # The relays: TCP passes through, TLS and all.
    relay() {
      local target=$1 port
      for _ in $(seq 1 20); do
        port=$(( 45000 + RANDOM % 10000 ))
        socat "TCP-LISTEN:$port,bind=$address,reuseaddr,fork" "TCP:$target" >/dev/null 2>&1 &
        local pid=$!
        sleep 0.2
        if kill -0 "$pid" 2>/dev/null; then
          echo "$pid" >>"$dir/relays"
          echo "$port"
          return 0
        fi
      done
      return 1
    }
    plainport=$(relay "$pghost:$pgport")
    tlsrelay=$(relay "127.0.0.1:$tlsport")
    echo "ADDRESS=$address"
    echo "PLAIN_PORT=$plainport"
    echo "TLS_PORT=$tlsrelay"
    echo "CA_FILE=$dir/ca.crt"
    echo "DIR=$dir"
    ;;
  stop)
    dir=${2:?folder}
    [ -d "$dir" ] || exit 0
    if [ -f "$dir/relays" ]; then
      while read -r pid; do kill "$pid" 2>/dev/null || true; done <"$dir/relays"
    fi
    [ -d "$dir/pg/data" ] && { as_pg "$bindir/pg_ctl" -D "$dir/pg/data" -m fast -w stop >/dev/null 2>&1 || true; }
    [ -f "$dir/address" ] && { ip addr del "$(cat "$dir/address")/32" dev lo 2>/dev/null || true; }
    rm -rf "$dir"
    ;;
  *)
    echo "usage: $0 start PGHOST PGPORT | stop DIR" >&2; exit 2 ;;
esac
