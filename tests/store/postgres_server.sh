#!/usr/bin/env bash
# Starts or stops the PostgreSQL server of the store tests: a cluster in DIR (initdb), listening
# on a free port of 127.0.0.1 only. initdb and the server refuse to run as root, so as root they
# run as the user "nobody" with DIR owned by it. On start the libpq connection string (without
# the database name) is written to DIR/conninfo.
#   postgres_server.sh start DIR | stop DIR
set -euo pipefail
action=$1 dir=$2
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -x "$bin/initdb" ] || { echo "postgres_server: no PostgreSQL binaries (apt-get install postgresql)" >&2; exit 1; }
as=()
if [ "$(id -u)" -eq 0 ]; then as=(runuser -u nobody --); fi

case $action in
  start)
    rm -rf "$dir"
    mkdir -p "$dir"
    [ ${#as[@]} -eq 0 ] || chown nobody "$dir"
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    "${as[@]}" "$bin/initdb" -D "$dir/data" -U tavrel -A trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
      || { cat "$dir/initdb.log" >&2; exit 1; }
    "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 120 \
      -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c fsync=off -c max_connections=50" start >/dev/null \
      || { cat "$dir/server.log" >&2; exit 1; }
    echo "host=127.0.0.1 port=$port user=tavrel" >"$dir/conninfo"
    ;;
  stop)
    if [ -d "$dir/data" ]; then
      "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true
    fi
    rm -rf "$dir"
    ;;
  *) echo "usage: postgres_server.sh start|stop DIR" >&2; exit 2 ;;
esac
