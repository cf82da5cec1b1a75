#!/bin/bash
# Installs the privileged helper as a systemd service. The program runs this once, through
# /usr/bin/pkexec (polkit action com.brindwell.app.helper.install, an administrator's password each time):
#   1. copies the helper to the program folder (owned by root, mode 0755);
#   2. writes the unit pair named after the service: <name>.socket listens on <socket folder>/<name>.sock
#      (a folder that systemd makes and only root may write; the socket itself is the serving user's, 0600)
#      and <name>.service runs the helper as root in a sandbox that leaves it only what a VPN needs;
#   3. reloads systemd and enables the socket; a reinstall (the units were there) restarts the service, so
#      the new helper serves the next connection.
# Usage: install-helper-service.sh --helper FILE --name NAME --client-uid UID
#          [--program-dir DIR] [--socket-dir DIR] [--unit-dir DIR] [--root DIR] [--systemctl COMMAND]
# The options in brackets are for tests and the demo, which run this script as their own user: --root puts
# every written path under DIR, --systemctl names a stand-in for the service manager. Run through pkexec,
# the script refuses them (the caller would choose what root writes where, or runs) and uses its fixed
# folders; it reads the helper with the caller's own rights and installs it only for the caller.
set -euo pipefail
umask 022

fail() {
    echo "install-helper-service: $*" >&2
    exit 1
}

elevated=0
if [[ -n ${PKEXEC_UID:-} ]]; then
    elevated=1
    [[ $PKEXEC_UID =~ ^[0-9]+$ ]] || fail "bad caller id '$PKEXEC_UID'"
fi
# As root, only the system's own programs run, whatever PATH the caller had.
if ((elevated)) || ((EUID == 0)); then
    export PATH=/usr/sbin:/usr/bin:/sbin:/bin
fi

helper= name= client_uid=
program_dir=/usr/local/libexec/mirrowvpn
socket_dir=/run/com.brindwell.app.helper
unit_dir=/etc/systemd/system
root=/
systemctl=systemctl
# The largest helper copied; a bigger file is not the helper.
max_helper_bytes=$((256 * 1024 * 1024))

while (($# > 0)); do
    (($# >= 2)) || fail "$1 needs a value"
    case $1 in
        --helper) helper=$2 ;;
        --name) name=$2 ;;
        --client-uid) client_uid=$2 ;;
        --program-dir | --socket-dir | --unit-dir | --root | --systemctl)
            ((elevated)) && fail "$1 is not accepted through pkexec"
            case $1 in
                --program-dir) program_dir=$2 ;;
                --socket-dir) socket_dir=$2 ;;
                --unit-dir) unit_dir=$2 ;;
                --root) root=$2 ;;
                --systemctl) systemctl=$2 ;;
            esac
            ;;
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
if ((elevated)); then
    # The program always installs the helper for its own user.
    ((client_uid == PKEXEC_UID)) || fail "the helper is installed only for the user who asked ($PKEXEC_UID)"
    for candidate in /usr/bin/systemctl /bin/systemctl; do
        if [[ -x $candidate ]]; then
            systemctl=$candidate
            break
        fi
    done
fi
client_user=$(id -nu -- "$client_uid") || fail "no user with id $client_uid"
[[ -f $helper ]] || fail "the helper is missing: $helper"

# The helper's bytes, read with the caller's rights: through pkexec this never copies a file the caller
# could not read. A regular file of bounded size, read within a bounded time.
read_helper() {
    if ((elevated)); then
        local gid
        gid=$(id -g -- "$client_uid") || fail "no group for user $client_uid"
        timeout 60 setpriv --reuid="$client_uid" --regid="$gid" --init-groups -- \
            head -c $((max_helper_bytes + 1)) -- "$helper"
    else
        timeout 60 head -c $((max_helper_bytes + 1)) -- "$helper"
    fi
}

# Fails unless every step of folder $1 that exists is a real folder (never a symbolic link) owned by root
# or by whoever runs this script, that nobody else may write. A shared folder with the sticky bit (such as
# /tmp) may lie on the way, since others cannot move what is ours inside it, but is never written into.
# What does not exist yet is made by this script inside a folder that passed, so nobody else can reach it.
check_folder() {
    local step='' part
    local -a parts
    IFS=/ read -r -a parts <<<"$1"
    check_step / "$1"
    for part in "${parts[@]}"; do
        [[ -z $part ]] && continue
        step+="/$part"
        check_step "$step" "$1" || return 0
    done
}

# One step of check_folder: $1 the step, $2 the whole folder; false when the step does not exist yet.
check_step() {
    local step=$1 owner mode kind
    [[ -e $step || -L $step ]] || return 1
    read -r owner mode kind < <(stat -c '%u %a %F' -- "$step")
    [[ $kind == directory ]] || fail "refusing $step: not a folder (a $kind)"
    ((owner == 0 || owner == EUID)) || fail "refusing $step: owned by user $owner"
    mode=$((8#$mode))
    if ((mode & 8#022)) && { ((!(mode & 8#1000))) || [[ ${2%/} == "$step" ]]; }; then
        fail "refusing $step: others may write it (mode $(printf '%o' "$mode"))"
    fi
    return 0
}

root=${root%/}
program="$program_dir/$name"
socket="$socket_dir/$name.sock"
socket_unit="$root$unit_dir/$name.socket"
service_unit="$root$unit_dir/$name.service"

# Writes stdin to $1 with mode $2, replacing any old file (or link) in one step without following it.
write_file() {
    local target=$1 mode=$2 temporary
    temporary=$(mktemp -- "$target.XXXXXX")
    cat >"$temporary"
    chmod -- "$mode" "$temporary"
    mv -fT -- "$temporary" "$target"
}

for folder in "$root$program_dir" "$root$unit_dir"; do
    check_folder "$folder"
    install -d -m 0755 -- "$folder"
    check_folder "$folder"
done
reinstall=0
[[ -e $service_unit || -L $service_unit ]] && reinstall=1

bytes=$(mktemp -- "$root$program_dir/.$name.XXXXXX")
trap 'rm -f -- "$bytes"' EXIT
read_helper >"$bytes" || fail "cannot read the helper: $helper"
(($(stat -c %s -- "$bytes") <= max_helper_bytes)) || fail "the helper is larger than $max_helper_bytes bytes"
chmod 0755 -- "$bytes"
mv -fT -- "$bytes" "$root$program"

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

# The sandbox: the helper drives a tun device, routes, firewall marks and DNS, and hands update packages
# on; everything else is closed. Its capabilities, each for one need:
#   CAP_NET_ADMIN         the tun interface, its addresses and routes, the rules that force traffic into it
#   CAP_NET_RAW           binding the tunnel's own socket to the outside interface (SO_BINDTODEVICE), so
#                         the tunnel's traffic never loops into itself
#   CAP_NET_BIND_SERVICE  the DNS modes answer on the loopback port 53 that the resolver is pointed at
#   CAP_DAC_READ_SEARCH   reading the update package the program staged in its user's private data folder
write_file "$service_unit" 0644 <<UNIT
[Unit]
Description=MirrowVPN privileged helper
Requires=$name.socket
After=$name.socket

[Service]
Type=simple
ExecStart=$program --client-uid $client_uid
User=root
CapabilityBoundingSet=CAP_NET_ADMIN CAP_NET_RAW CAP_NET_BIND_SERVICE CAP_DAC_READ_SEARCH
AmbientCapabilities=
NoNewPrivileges=yes
ProtectSystem=strict
ReadWritePaths=$program_dir -/etc/resolv.conf
ProtectHome=read-only
PrivateTmp=yes
UMask=0077
DevicePolicy=closed
DeviceAllow=/dev/net/tun rw
ProtectKernelTunables=yes
ProtectKernelModules=yes
ProtectKernelLogs=yes
ProtectControlGroups=yes
ProtectClock=yes
ProtectHostname=yes
ProtectProc=invisible
RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK
RestrictNamespaces=yes
RestrictRealtime=yes
RestrictSUIDSGID=yes
LockPersonality=yes
MemoryDenyWriteExecute=yes
SystemCallArchitectures=native
SystemCallFilter=@system-service
SystemCallFilter=~@privileged @resources
SystemCallErrorNumber=EPERM
KeyringMode=private
PrivateMounts=yes
UNIT

"$systemctl" daemon-reload
"$systemctl" enable --now "$name.socket"
if ((reinstall)); then
    "$systemctl" restart "$name.service"
fi
echo "install-helper-service: $name installed in $program_dir"
