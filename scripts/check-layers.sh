#!/usr/bin/env bash
# Fails when a file of the app includes one from a higher layer. The layers, lowest first:
#   core  <-  api  <-  config  <-  vpn  <-  ui, store, routes (the page table)  <-  startup/, app_entry.cpp
# startup/ is the composition root: only it knows every layer. A file may include its own layer and those
# below it. Only quoted includes that name a file of the app count; Qt, the engine and the platform
# interfaces lie below every layer.
# Below the screens (core, api, config, vpn) no file reads the navigator's current page: such code takes the
# RootView it is handed (core/navigation/root_view.h). The router and navigator themselves (core/router/)
# keep their own state.
# Usage: check-layers.sh [app folder]   (default: the repository's app/)
set -euo pipefail

app=${1:-$(cd "$(dirname "$0")/.." && pwd)/app}
app=${app%/}

find "$app" \( -name '*.h' -o -name '*.cpp' \) -print | sort | awk -v app="$app" '
function layerRank(path) {
    if (path ~ /^core\//) return 0
    if (path ~ /^api\//) return 1
    if (path ~ /^config\//) return 2
    if (path ~ /^vpn\//) return 3
    if (path ~ /^(ui|store)\// || path ~ /^routes\.(h|cpp)$/) return 4
    return 5
}
# Folds "a/./b" and "a/x/../b"; a path that climbs out of the app comes back with a leading "../".
function normalise(path,    parts, n, i, out, depth) {
    n = split(path, parts, "/")
    depth = 0
    for (i = 1; i <= n; i++) {
        if (parts[i] == "" || parts[i] == ".") continue
        if (parts[i] == ".." && depth > 0 && stack[depth] != "..") { depth--; continue }
        stack[++depth] = parts[i]
    }
    out = ""
    for (i = 1; i <= depth; i++) out = out (i > 1 ? "/" : "") stack[i]
    return out
}
function exists(path,    line, status) {
    status = (getline line < path)
    close(path)
    return status >= 0
}
{
    file = $0
    own = substr(file, length(app) + 2)
    dir = own
    sub(/\/?[^\/]*$/, "", dir)
    lineNo = 0
    belowScreens = layerRank(own) <= 3 && own !~ /^core\/router\//
    while ((getline text < file) > 0) {
        lineNo++
        if (belowScreens && text ~ /currentContext\(\)/ && text !~ /^[ \t]*\/\//) {
            printf "page read: app/%s:%d reads the navigator'"'"'s current page; take a RootView instead\n", own, lineNo
            violations++
        }
        if (text !~ /^[ \t]*#[ \t]*include[ \t]*"/) continue
        name = text
        sub(/^[ \t]*#[ \t]*include[ \t]*"/, "", name)
        sub(/".*$/, "", name)
        target = ""
        local = normalise((dir == "" ? "" : dir "/") name)
        if (local !~ /^\.\.\// && exists(app "/" local)) target = local
        else if (exists(app "/" name)) target = normalise(name)
        if (target == "" || target ~ /^\.\.\//) continue
        if (layerRank(target) > layerRank(own)) {
            printf "layer violation: app/%s:%d includes app/%s\n", own, lineNo, target
            violations++
        }
    }
    close(file)
}
END {
    if (violations > 0) {
        printf "%d include(s) reach a higher layer or page read(s) below the screens (see docs/architecture.md, \"Layers\")\n", violations > "/dev/stderr"
        exit 1
    }
    print "layers: no include reaches a higher layer, no page is read below the screens"
}'
