#!/bin/bash
# Makes the privileged helper a systemd service for the one user it serves. The program runs this once,
# through /usr/bin/pkexec (polkit action com.brindwell.app.helper.install, an administrator's password each
# time). The units are the files in systemd/ beside this script, with their @NAME@-style values filled in:
#   <name>.socket   listens on <socket folder>/<name>.sock (a folder that systemd makes and only root may
#                   write; the socket itself is the serving user's, 0600);
#   <name>.service  runs the helper as root in a sandbox that leaves it only what a VPN needs;
#   <name>.socket.d/client-<uid>.conf and <name>.service.d/client-<uid>.conf, in the unit folder
#                   the user the helper serves. Written when missing or different; another user's go, since
#                   one socket serves one user. The socket's drop-in is written last: the program takes it
#                   as the sign that the helper is installed for that user.
# Where a package installed the units (/usr/lib/systemd/system) and they are exactly the ones this script
# makes for the helper it installs, they run that helper where it lies: only the drop-ins are written, and
# what an earlier install of this script put in their way (its own units and its copy of the helper) goes.
# Otherwise (no such units, or an earlier release's, or another installation's):
#   1. copies the helper to the program folder (owned by root, mode 0755);
#   2. writes the units into the unit folder, where they take precedence over a package's.
# Then systemd reloads and the socket is enabled and started. A reinstall restarts the service, so the new
# helper serves the next connection; a change of user makes the socket again, owned by the new one.
# Usage: install-helper-service.sh --helper FILE --name NAME --client-uid UID
#          [--program-dir DIR] [--socket-dir DIR] [--unit-dir DIR] [--package-unit-dir DIR] [--root DIR]
#          [--systemctl COMMAND]
# The options in brackets are for tests and the demo, which run this script as their own user: --root puts
# every path under DIR, --systemctl names a stand-in for the service manager. Run through pkexec, the
# script refuses them (the caller would choose what root writes where, or runs) and uses its fixed folders;
# it installs only for the caller, and only the helper of its own installation: the bundle this script lies
# in (<bundle>/Contents/Library/LaunchServices/NAME), whose every folder root owns and nobody else may
# write. Any other file is refused, so no process of the user can get a program of its own installed behind
# the administrator's prompt.
# Tests lay out an installation of their own and run this script from it as if through pkexec: a file
# install-helper-service.test-settings beside it (root=DIR, systemctl=COMMAND) stands for --root and
# --systemctl there. It is read only from a folder that passed the same ownership checks as the helper; the
# product's installation has none.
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
here=$(dirname -- "$(readlink -f -- "${BASH_SOURCE[0]}")")
contents=$(dirname -- "$here")
templates=$here/systemd
test_settings=$here/install-helper-service.test-settings
program_dir=/usr/local/libexec/mirrowvpn
socket_dir=/run/com.brindwell.app.helper
unit_dir=/etc/systemd/system
package_unit_dir=/usr/lib/systemd/system
root=/
systemctl=systemctl
# The largest helper copied; a bigger file is not the helper.
max_helper_bytes=$((256 * 1024 * 1024))
# The largest unit or drop-in read; a bigger file is none of this script's.
max_unit_bytes=$((64 * 1024))
# The units and the drop-ins, by their templates' names.
unit_templates=(helper.socket.in helper.service.in)
drop_in_templates=(client.socket.conf.in client.service.conf.in)

while (($# > 0)); do
    (($# >= 2)) || fail "$1 needs a value"
    case $1 in
        --helper) helper=$2 ;;
        --name) name=$2 ;;
        --client-uid) client_uid=$2 ;;
        --program-dir | --socket-dir | --unit-dir | --package-unit-dir | --root | --systemctl)
            ((elevated)) && fail "$1 is not accepted through pkexec"
            case $1 in
                --program-dir) program_dir=$2 ;;
                --socket-dir) socket_dir=$2 ;;
                --unit-dir) unit_dir=$2 ;;
                --package-unit-dir) package_unit_dir=$2 ;;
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
for dir in "$program_dir" "$socket_dir" "$unit_dir" "$package_unit_dir" "$root"; do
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
[[ $client_user =~ ^[A-Za-z0-9._][A-Za-z0-9._-]*$ ]] || fail "bad user name '$client_user'"
[[ -f $helper ]] || fail "the helper is missing: $helper"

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

# Fails unless $1 is a regular file (never a link) that root or whoever runs this script owns and nobody else
# may write.
check_file() {
    local owner mode kind
    [[ -e $1 || -L $1 ]] || fail "missing: $1"
    read -r owner mode kind < <(stat -c '%u %a %F' -- "$1")
    [[ $kind == 'regular file' ]] || fail "refusing $1: not a regular file (a $kind)"
    ((owner == 0 || owner == EUID)) || fail "refusing $1: owned by user $owner"
    (((8#$mode) & 8#022)) && fail "refusing $1: others may write it (mode $mode)"
    return 0
}

# Through pkexec: only this installation's own helper, in folders nobody but root can change.
if ((elevated)); then
    installed_helper="$contents/Library/LaunchServices/$name"
    [[ $(readlink -f -- "$helper") == "$installed_helper" ]] ||
        fail "through pkexec only the helper of this installation is installed ($installed_helper), not $helper"
    check_folder "$here"
    check_folder "$(dirname -- "$installed_helper")"
    check_file "$installed_helper"
    helper=$installed_helper
    check_folder "$templates"
    for template in "${unit_templates[@]}" "${drop_in_templates[@]}"; do
        check_file "$templates/$template"
    done
    if [[ -e $test_settings || -L $test_settings ]]; then
        check_file "$test_settings"
        while IFS='=' read -r key value; do
            case $key in
                root) root=$value ;;
                systemctl) systemctl=$value ;;
                '' | \#*) ;;
                *) fail "unknown setting '$key' in $test_settings" ;;
            esac
        done <"$test_settings"
        for value in "$root" "$systemctl"; do
            [[ $value == /* && $value != *..* && $value =~ ^[A-Za-z0-9/._-]+$ ]] || fail "bad setting '$value'"
        done
    fi
fi
for template in "${unit_templates[@]}" "${drop_in_templates[@]}"; do
    [[ -f $templates/$template ]] || fail "the unit template is missing: $templates/$template"
done

# The helper's bytes: a regular file of bounded size, read within a bounded time. Run by root through
# pkexec, with the caller's rights, so it never copies a file the caller could not read.
read_helper() {
    if ((elevated && EUID == 0)); then
        local gid
        gid=$(id -g -- "$client_uid") || fail "no group for user $client_uid"
        timeout 60 setpriv --reuid="$client_uid" --regid="$gid" --init-groups -- \
            head -c $((max_helper_bytes + 1)) -- "$helper"
    else
        timeout 60 head -c $((max_helper_bytes + 1)) -- "$helper"
    fi
}

root=${root%/}
program="$program_dir/$name"
socket="$socket_dir/$name.sock"
units="$root$unit_dir"
socket_unit="$units/$name.socket"
service_unit="$units/$name.service"
socket_wants="$units/sockets.target.wants/$name.socket"
drop_in="client-$client_uid.conf"
socket_drop_ins="$units/$name.socket.d"
service_drop_ins="$units/$name.service.d"

# Writes stdin to $1 with mode $2, replacing any old file (or link) in one step without following it.
write_file() {
    local target=$1 mode=$2 temporary
    temporary=$(mktemp -- "$target.XXXXXX")
    cat >"$temporary"
    chmod -- "$mode" "$temporary"
    mv -fT -- "$temporary" "$target"
}

# A template with its values filled in, the unit's program being $2; every value passed the checks above.
fill() {
    local text
    text=$(<"$templates/$1")
    text=${text//@NAME@/$name}
    text=${text//@SOCKET@/$socket}
    text=${text//@UNIT_DIR@/$unit_dir}
    text=${text//@CLIENT_USER@/$client_user}
    text=${text//@CLIENT_UID@/$client_uid}
    text=${text//@PROGRAM@/$2}
    printf '%s\n' "$text"
}

# Whether file $1 (never through a link) holds what template $2 makes for program $3.
holds() {
    [[ -f $1 && ! -L $1 ]] && [[ $(head -c "$max_unit_bytes" -- "$1") == "$(fill "$2" "$3")" ]]
}

# A package's units serve this helper when they are exactly what this script makes for it, run in place.
in_place=$(readlink -f -- "$helper")
packaged=1
holds "$root$package_unit_dir/$name.socket" helper.socket.in "$in_place" || packaged=0
holds "$root$package_unit_dir/$name.service" helper.service.in "$in_place" || packaged=0

folders=("$units" "$socket_drop_ins" "$service_drop_ins")
((packaged)) || folders+=("$root$program_dir")
# Every folder is checked before any is made, so a refusal leaves nothing behind.
for folder in "${folders[@]}"; do
    check_folder "$folder"
done
for folder in "${folders[@]}"; do
    install -d -m 0755 -- "$folder"
    check_folder "$folder"
done

# What was there decides what the service manager is told: a reinstall for the same user restarts the
# service on the new helper; a socket made for someone else (another user's drop-in, or units of an
# earlier install that named the user themselves) is made again.
had_units=0 had_client=0 rebind=0
[[ -e $service_unit || -L $service_unit ]] && had_units=1
holds "$socket_drop_ins/$drop_in" client.socket.conf.in "" && had_client=1
((had_units && !had_client)) && rebind=1

if ((packaged)); then
    # This script's own units and copy of the helper would hide the package's units and run the old copy.
    if [[ -e $socket_unit || -L $socket_unit || -e $service_unit || -L $service_unit ]]; then
        rebind=1
        [[ $(readlink -- "$socket_wants" 2>/dev/null) == "$unit_dir/$name.socket" ]] && rm -f -- "$socket_wants"
        rm -f -- "$socket_unit" "$service_unit"
    fi
    if [[ -e $root$program || -L $root$program ]]; then
        check_folder "$root$program_dir"
        rm -f -- "$root$program"
        rmdir -- "$root$program_dir" 2>/dev/null || true
    fi
else
    bytes=$(mktemp -- "$root$program_dir/.$name.XXXXXX")
    trap 'rm -f -- "$bytes"' EXIT
    read_helper >"$bytes" || fail "cannot read the helper: $helper"
    (($(stat -c %s -- "$bytes") <= max_helper_bytes)) || fail "the helper is larger than $max_helper_bytes bytes"
    chmod 0755 -- "$bytes"
    mv -fT -- "$bytes" "$root$program"
    fill helper.socket.in "$program" | write_file "$socket_unit" 0644
    fill helper.service.in "$program" | write_file "$service_unit" 0644
fi

# One user at a time: another user's drop-ins go. The socket's own is written last.
shopt -s nullglob
for other in "$socket_drop_ins"/client-*.conf "$service_drop_ins"/client-*.conf; do
    [[ ${other##*/} == "$drop_in" ]] && continue
    rm -f -- "$other"
    rebind=1
done
shopt -u nullglob
holds "$service_drop_ins/$drop_in" client.service.conf.in "" ||
    fill client.service.conf.in "" | write_file "$service_drop_ins/$drop_in" 0644
holds "$socket_drop_ins/$drop_in" client.socket.conf.in "" ||
    fill client.socket.conf.in "" | write_file "$socket_drop_ins/$drop_in" 0644

"$systemctl" daemon-reload
if ((rebind)); then
    "$systemctl" stop "$name.service" "$name.socket"
fi
"$systemctl" enable --now "$name.socket"
if ((!rebind && (had_units || had_client))); then
    "$systemctl" restart "$name.service"
fi
if ((packaged)); then
    echo "install-helper-service: $name serves user $client_uid from its package's units"
else
    echo "install-helper-service: $name installed in $program_dir"
fi
