#!/usr/bin/env bash
# Registers MirrowVPN with the desktop for the current user: the launcher entry, and the "mirrowvpn" link
# scheme, so a mirrowvpn:// link starts the program (or, when it runs, hands the link to it).
#   packaging/install-desktop-entry.sh [path of the MirrowVPN executable]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program=$(realpath "${1:-$here/../build/bundle/Contents/MacOS/MirrowVPN}")
[ -x "$program" ] || { echo "no MirrowVPN executable at $program" >&2; exit 1; }
applications="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$applications"
# The entry names the program by its full path, quoted; a path with characters that would need escaping
# there is refused rather than written half-escaped.
case "$program" in
  *[\"\`\$\\%]* | *$'\n'*) echo "cannot register a path with quotes, \$, %, \\ or line breaks: $program" >&2; exit 1 ;;
esac
while IFS= read -r line; do
  if [[ $line == Exec=* ]]; then printf 'Exec="%s" %%u\n' "$program"; else printf '%s\n' "$line"; fi
done <"$here/mirrowvpn.desktop" >"$applications/mirrowvpn.desktop"
if command -v xdg-mime >/dev/null; then
  xdg-mime default mirrowvpn.desktop x-scheme-handler/mirrowvpn
fi
if command -v update-desktop-database >/dev/null; then
  update-desktop-database "$applications" || true
fi
echo "registered $applications/mirrowvpn.desktop for mirrowvpn:// links"
