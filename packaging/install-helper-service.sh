#!/bin/bash
# Installs the privileged helper as a systemd service. The host runs this once, through pkexec, so the user
# is asked for consent once for all of it:
#   1. copies the helper to the program folder (owned by root, mode 0755);
#   2. writes the unit pair named after the service: <name>.socket listens on <socket folder>/<name>.sock
#      (a folder that systemd makes and only root may write; the socket itself is the serving user's, 0600)
#      and <name>.service runs the helper as root with the usual hardening;
#   3. reloads systemd and enables the socket; a reinstall (the units were there) restarts the service, so
#      the new helper serves the next connection.
# Usage: install-helper-service.sh --helper FILE --name NAME --client-uid UID [--program-dir DIR]
#          [--socket-dir DIR] [--unit-dir DIR] [--root DIR] [--systemctl COMMAND]
# --root puts every written path under DIR (tests install into a temporary folder); --systemctl names the
# service manager (tests pass a stand-in that records its calls).
set -euo pipefail
umask 022

helper= name= client_uid=
program_dir=/usr/local/libexec/mirrowvpn
socket_dir=/run/com.brindwell.app.helper
unit_dir=/etc/systemd/system
root=/
systemctl=systemctl

fail() {
    echo "install-helper-service: $*" >&2
    exit 1
}

while (($# > 0)); do
    (($# >= 2)) || fail "$1 needs a value"
    case $1 in
        --helper) helper=$2 ;;
        --name) name=$2 ;;
        --client-uid) client_uid=$2 ;;
        --program-dir) program_dir=$2 ;;
        --socket-dir) socket_dir=$2 ;;
        --unit-dir) unit_dir=$2 ;;
        --root) root=$2 ;;
        --systemctl) systemctl=$2 ;;
        *) fail "unknown option $1" ;;
    esac
    shift 2
done

# Every value ends up in a path or a unit file: only plain names and plain absolute paths pass.
[[ $name =~ ^[A-Za-z0-9][A-Za-z0-9._-]*$ ]] || fail "bad service name '$name'"
[[ $client_uid =~ ^[0-9]+$ ]] || fail "bad user id '$client_uid'"
for dir in "$program_dir" "$socket_dir" "$unit_dir" "$root"; do
    [[ $dir == /* && $dir != *..* && $dir =~ ^[A-Za-z0-9/._-]+$ ]] || fail "bad folder '$dir'"
done
[[ -f $helper ]] || fail "the helper is missing: $helper"
client_user=$(id -nu -- "$client_uid") || fail "no user with id $client_uid"

root=${root%/}
program="$program_dir/$name"
socket="$socket_dir/$name.sock"
socket_unit="$root$unit_dir/$name.socket"
service_unit="$root$unit_dir/$name.service"
reinstall=0
[[ -e $service_unit ]] && reinstall=1

# Writes stdin to $1 with mode $2, replacing any old file in one step.
write_file() {
    local target=$1 mode=$2 temporary
    temporary=$(mktemp "$target.XXXXXX")
    cat >"$temporary"
    chmod "$mode" "$temporary"
    mv -f -- "$temporary" "$target"
}

install -d -m 0755 -- "$root$program_dir" "$root$unit_dir"
write_file "$root$program" 0755 <"$helper"

write_file "$socket_unit" 0644 <<UNIT
[Unit]
Description=MirrowVPN privileged helper (socket)

[Socket]
ListenStream=$socket
SocketUser=$client_user
SocketMode=0600
DirectoryMode=0755
RemoveOnStop=yes

[Install]
WantedBy=sockets.target
UNIT

write_file "$service_unit" 0644 <<UNIT
[Unit]
Description=MirrowVPN privileged helper
Requires=$name.socket
After=$name.socket

[Service]
Type=simple
ExecStart=$program --client-uid $client_uid
User=root
NoNewPrivileges=yes
ProtectSystem=yes
ProtectHome=read-only
PrivateTmp=yes
UNIT

"$systemctl" daemon-reload
"$systemctl" enable --now "$name.socket"
if ((reinstall)); then
    "$systemctl" restart "$name.service"
fi
echo "install-helper-service: $name installed in $program_dir"
