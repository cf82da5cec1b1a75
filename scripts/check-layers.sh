#!/usr/bin/env bash
# Fails when code below the screens reads the navigator's current page. Which headers a layer includes the
# build keeps (app/CMakeLists.txt: each layer sees only its own folder and those of the layers below it);
# this it cannot keep, for the navigator that answers currentContext() lives in core, which every layer sees.
# Below the screens (core, api, config, vpn, store and background) such code takes the RootView it is handed
# (core/navigation/root_view.h). The router and navigator themselves (core/router/) keep their own state.
# Usage: check-layers.sh [app folder]   (default: the repository's app/)
set -euo pipefail

app=${1:-$(cd "$(dirname "$0")/.." && pwd)/app}
app=${app%/}

find "$app" \( -name '*.h' -o -name '*.cpp' \) -print | sort | awk -v app="$app" '
{
    file = $0
    own = substr(file, length(app) + 2)
    if (own !~ /^(core|api|config|vpn|store|background)\// || own ~ /^core\/router\//)
        next
    lineNo = 0
    while ((getline text < file) > 0) {
        lineNo++
        if (text ~ /currentContext\(\)/ && text !~ /^[ \t]*\/\//) {
            printf "page read: app/%s:%d reads the navigator'"'"'s current page; take a RootView instead\n", own, lineNo
            violations++
        }
    }
    close(file)
}
END {
    if (violations > 0) {
        printf "%d page read(s) below the screens (see docs/architecture.md, \"Layers of the app\")\n", violations > "/dev/stderr"
        exit 1
    }
    print "layers: no page is read below the screens"
}'
