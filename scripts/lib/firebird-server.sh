#!/usr/bin/env bash
# The Debian Firebird 3 server on loopback, for the tests and the demo.
#   eval "$(firebird-server.sh start)"  -> server listening on 127.0.0.1 with a
#                                          known user; prints the exports
#   firebird-server.sh stop             -> stops the server if the start whose
#                                          exports are in the environment started
#                                          it (so a run that found the server up
#                                          leaves it to its owner); without those
#                                          exports, if this script started it
# Safe to run again. Works without systemd: the guardian is started directly as
# the "firebird" system user. Managing the server needs root; without root the
# script only checks that a running server accepts the user.
set -euo pipefail

host=127.0.0.1
port=3050
user=REDODERIVI
password=redoderivi

sec_db=/var/lib/firebird/3.0/system/security3.fdb
run_dir=/run/firebird3.0
pid_file="$run_dir/firebird.pid"
marker="$run_dir/started-by-redoderivi"

say() { echo "firebird-server: $*" >&2; }

listening() { (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null; }

guard_pids() { pidof /usr/sbin/fbguard 2>/dev/null || true; }
server_pids() { pidof /usr/sbin/firebird 2>/dev/null || true; }

# The services manager checks the user against the security database.
user_accepted() {
  fbsvcmgr "$host/$port:service_mgr" user "$user" password "$password" info_server_version >/dev/null 2>&1
}

print_exports() {
  echo "export REDODERIVI_TEST_FBHOST=$host"
  echo "export REDODERIVI_TEST_FBPORT=$port"
  echo "export REDODERIVI_TEST_FBUSER=$user"
  echo "export REDODERIVI_TEST_FBPASSWORD=$password"
  echo "export REDODERIVI_FB_SERVER_TOKEN=${1:-}"
}

# Directories the package's init scripts would have made; root-made files
# must belong to the server user.
fix_layout() {
  install -d -o firebird -g firebird -m 0770 "$run_dir" /tmp/firebird
  chown -R firebird:firebird /tmp/firebird /var/lib/firebird/3.0
  install -d -o firebird -g firebird -m 0770 /var/log/firebird
}

# Done with the embedded engine while the server is down (the server opens
# the security database exclusively), using a private lock folder.
create_user() {
  local locks
  locks="$(mktemp -d)"
  FIREBIRD_LOCK="$locks" isql-fb -q -user SYSDBA "$sec_db" >/dev/null <<SQL
create or alter user $user password '$password' using plugin Srp;
grant create database to user $user;
commit;
SQL
  rm -rf "$locks"
}

stop_server() {
  local pids
  pids="$(guard_pids)"
  [ -n "$pids" ] && kill $pids 2>/dev/null || true
  pids="$(server_pids)"
  [ -n "$pids" ] && kill $pids 2>/dev/null || true
  for _ in $(seq 1 50); do
    [ -z "$(guard_pids)$(server_pids)" ] && return 0
    sleep 0.2
  done
  say "server did not stop"
  return 1
}

start_server() {
  rm -f "$pid_file"
  runuser -u firebird -- /usr/sbin/fbguard -daemon -forever -pidfile "$pid_file" >/dev/null 2>&1 || true
  for _ in $(seq 1 100); do
    listening && return 0
    sleep 0.1
  done
  say "server did not start listening on $host:$port"
  tail -n 20 /var/log/firebird/firebird3.0.log >&2 2>/dev/null || true
  return 1
}

case "${1:-}" in
  start)
    if listening && user_accepted; then
      print_exports
      exit 0
    fi
    if [ "$(id -u)" -ne 0 ]; then
      say "no Firebird server accepting $user on $host:$port, and managing it needs root"
      exit 1
    fi
    [ -x /usr/sbin/fbguard ] || { say "firebird3.0-server is not installed"; exit 1; }
    if [ -n "$(guard_pids)$(server_pids)" ]; then
      # Running but without our user: restart around the user creation.
      stop_server
    fi
    fix_layout
    create_user
    fix_layout
    start_server
    token="$$-$(date +%s%N)"
    echo "$token" > "$marker"
    user_accepted || { say "server is up but refuses $user"; exit 1; }
    print_exports "$token"
    ;;
  stop)
    [ -f "$marker" ] || exit 0
    if [ -n "${REDODERIVI_FB_SERVER_TOKEN+set}" ] && [ "$REDODERIVI_FB_SERVER_TOKEN" != "$(cat "$marker")" ]; then
      exit 0
    fi
    stop_server
    rm -f "$marker" "$pid_file"
    ;;
  *) echo "usage: firebird-server.sh start|stop" >&2; exit 2 ;;
esac
