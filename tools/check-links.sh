#!/usr/bin/env bash
# Checks that every relative link in the project's Markdown files resolves: the file or folder
# exists, and a #fragment names a heading in it (as GitHub makes them: lower case, punctuation
# dropped, spaces as hyphens). Links with a scheme (https:, mailto:) are not followed.
#   tools/check-links.sh       exits 1 and names each broken link
set -Eeuo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."

anchors() {  # the anchors of a Markdown file's headings, one per line
  sed -n 's/^#\{1,6\} \{1,\}//p' "$1" | tr '[:upper:]' '[:lower:]' |
    sed -e 's/[^a-z0-9 _-]//g' -e 's/ /-/g'
}

broken=0
checked=0
pages=$(git ls-files '*.md')
[ -n "$pages" ] || { echo "check-links: no Markdown file in the tree" >&2; exit 1; }
while IFS= read -r file; do
  dir=$(dirname "$file")
  # Inline links, [text](target), outside code spans and fenced blocks.
  text=$(awk '/^```/ { fenced = !fenced; next } !fenced' "$file")
  # shellcheck disable=SC2001,SC2016  # a regular expression; the backquotes are Markdown's
  text=$(sed 's/`[^`]*`//g' <<<"$text")
  links=$(grep -oE '\]\([^) ]+\)' <<<"$text" || true)
  links=$(sed -e 's/^](//' -e 's/)$//' <<<"$links")
  while IFS= read -r target; do
    [ -n "$target" ] || continue
    case "$target" in *:*) continue ;; *) ;; esac
    path=${target%%#*}
    fragment=
    [ "$path" != "$target" ] && fragment=${target#*#}
    resolved=$file
    [ -n "$path" ] && resolved=$dir/$path
    checked=$((checked + 1))
    if [ ! -e "$resolved" ]; then
      echo "$file: no such file: $target"
      broken=$((broken + 1))
    elif [ -n "$fragment" ]; then
      headings=$(anchors "$resolved")
      if ! grep -qxF -- "$fragment" <<<"$headings"; then
        echo "$file: no heading for #$fragment in $resolved"
        broken=$((broken + 1))
      fi
    fi
  done <<<"$links"
done <<<"$pages"

echo "$checked relative links checked, $broken broken"
# None at all means the search for them broke, not that every link is good.
[ "$checked" -gt 0 ] || { echo "check-links: no relative link found in any Markdown file" >&2; exit 1; }
[ "$broken" -eq 0 ]
