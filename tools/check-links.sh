#!/usr/bin/env bash
# Checks that every relative link in the project's Markdown files resolves: the file or folder
# exists, and a #fragment names a heading in it (as GitHub makes them: lower case, punctuation
# dropped, spaces as hyphens). Links with a scheme (https:, mailto:) are not followed.
#   tools/check-links.sh       exits 1 and names each broken link
set -euo pipefail
cd "$(dirname "$0")/.."

anchors() {  # the anchors of a Markdown file's headings, one per line
  sed -n 's/^#\{1,6\} \{1,\}//p' "$1" | tr '[:upper:]' '[:lower:]' |
    sed -e 's/[^a-z0-9 _-]//g' -e 's/ /-/g'
}

broken=0
checked=0
while IFS= read -r file; do
  dir=$(dirname "$file")
  # Inline links, [text](target), outside code spans and fenced blocks.
  while IFS= read -r target; do
    [ -n "$target" ] || continue
    case "$target" in *:*) continue ;; esac
    path=${target%%#*}
    fragment=
    [ "$path" != "$target" ] && fragment=${target#*#}
    resolved=$file
    [ -n "$path" ] && resolved=$dir/$path
    checked=$((checked + 1))
    if [ ! -e "$resolved" ]; then
      echo "$file: no such file: $target"
      broken=$((broken + 1))
    elif [ -n "$fragment" ] && ! anchors "$resolved" | grep -qxF "$fragment"; then
      echo "$file: no heading for #$fragment in $resolved"
      broken=$((broken + 1))
    fi
  done < <(awk '/^```/ { fenced = !fenced; next } !fenced' "$file" | sed 's/`[^`]*`//g' |
    grep -oE '\]\([^) ]+\)' | sed -e 's/^](//' -e 's/)$//')
done < <(git ls-files '*.md')

echo "$checked relative links checked, $broken broken"
# None at all means the search for them broke, not that every link is good.
[ "$checked" -gt 0 ] || { echo "check-links: no relative link found in any Markdown file" >&2; exit 1; }
[ "$broken" -eq 0 ]
