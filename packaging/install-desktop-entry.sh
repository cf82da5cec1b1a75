#!/usr/bin/env bash
# Registers MirrowVPN with the desktop for the current user: the launcher entry, its icon, and the
# "mirrowvpn" link scheme, so a mirrowvpn:// link starts the program (or, when it runs, hands the link to it).
#   packaging/install-desktop-entry.sh [path of the MirrowVPN executable]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program=$(realpath "${1:-$here/../build/bundle/Contents/MacOS/MirrowVPN}")
[ -x "$program" ] || { echo "no MirrowVPN executable at $program" >&2; exit 1; }
data="${XDG_DATA_HOME:-$HOME/.local/share}"
applications="$data/applications"
mkdir -p "$applications"
# A path with characters that would need escaping in the entry is refused rather than written half-escaped.
case "$program" in
  *[\"\`\$\\%]* | *$'\n'*) echo "cannot register a path with quotes, \$, %, \\ or line breaks: $program" >&2; exit 1 ;;
esac
# The entry names a plain path, never a quoted one: xdg-open's generic fallback (a session it does not
# recognise, a plain window manager) takes quotes literally. A program whose path holds a space or another
# character the Exec key reserves is started through a launcher of the user's own at a plain path.
plain='^[A-Za-z0-9/._+,:@=-]+$'
launcher_path="$data/mirrowvpn/mirrowvpn"
if [[ $program =~ $plain ]]; then
  exec_line="Exec=$program %u"
  rm -f "$launcher_path"
elif [[ $launcher_path =~ $plain ]]; then
  mkdir -p "$(dirname "$launcher_path")"
  printf '#!/bin/sh\nexec %q "$@"\n' "$program" >"$launcher_path"
  chmod 755 "$launcher_path"
  exec_line="Exec=$launcher_path %u"
else
  echo "note: $launcher_path is not a plain path either; the entry quotes it, which xdg-open's fallback cannot start" >&2
  exec_line="Exec=\"$program\" %u"
fi
while IFS= read -r line; do
  if [[ $line == Exec=* ]]; then printf '%s\n' "$exec_line"; else printf '%s\n' "$line"; fi
done <"$here/mirrowvpn.desktop" >"$applications/mirrowvpn.desktop"
# The icon the entry and the notifications name ("mirrowvpn"), in the hicolor theme: scalable and the
# usual sizes.
icons="$data/icons/hicolor"
for source in "$here"/icons/hicolor/*/apps/mirrowvpn.*; do
  size=$(basename "$(dirname "$(dirname "$source")")")
  mkdir -p "$icons/$size/apps"
  cp "$source" "$icons/$size/apps/"
done
if command -v gtk-update-icon-cache >/dev/null; then
  gtk-update-icon-cache -q -t "$icons" || true
fi
if command -v xdg-mime >/dev/null; then
  xdg-mime default mirrowvpn.desktop x-scheme-handler/mirrowvpn
fi
if command -v update-desktop-database >/dev/null; then
  update-desktop-database "$applications" || true
fi
echo "registered $applications/mirrowvpn.desktop for mirrowvpn:// links"
