#!/usr/bin/env bash
# Checks that every relative link in the project's Markdown files resolves: to a file the tree
# tracks, or a folder that holds one, and a #fragment to a heading of it (as GitHub makes them: lower
# case, punctuation dropped, spaces as hyphens; a line inside a fenced block is no heading). Inline
# links, with or without a title, and reference definitions count; links with a scheme (https:,
# mailto:) are not followed.
#   tools/check-links.sh       exits 1 and names each broken link
set -Eeuo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."

# A Markdown file without its fenced blocks and code spans.
prose() {
  # shellcheck disable=SC2016  # backquotes are Markdown's, in a pattern
  awk '/^[[:space:]]*```/ { fenced = !fenced; next } !fenced' "$1" | sed 's/`[^`]*`//g'
}
anchors() {  # the anchors of a Markdown file's headings, one per line
  local text
  text=$(prose "$1")
  sed -n 's/^#\{1,6\} \{1,\}//p' <<<"$text" | tr '[:upper:]' '[:lower:]' |
    sed -e 's/[^a-z0-9 _-]//g' -e 's/ /-/g'
}

broken=0
checked=0
tracked=$(git ls-files)
pages=$(grep '\.md$' <<<"$tracked" || true)
[ -n "$pages" ] || { echo "check-links: no Markdown file in the tree" >&2; exit 1; }
# The tree's files and the folders that hold them, one path a line.
known=$(awk -F/ '{ path = ""; for (i = 1; i <= NF; i++) { path = path (i > 1 ? "/" : "") $i; print path } }' <<<"$tracked" | sort -u)
while IFS= read -r file; do
  dir=$(dirname "$file")
  text=$(prose "$file")
  links=$(grep -oE '\]\([^) ]+( +"[^"]*")?\)' <<<"$text" || true)
  links=$(sed -E -e 's/^]\(//' -e 's/( +"[^"]*")?\)$//' <<<"$links")
  definitions=$(sed -nE 's/^[[:space:]]*\[[^]]+\]:[[:space:]]+([^[:space:]]+).*/\1/p' <<<"$text")
  while IFS= read -r target; do
    [ -n "$target" ] || continue
    case "$target" in *:*) continue ;; *) ;; esac
    path=${target%%#*}
    fragment=
    [ "$path" != "$target" ] && fragment=${target#*#}
    resolved=$file
    [ -n "$path" ] && resolved=$(realpath -m --relative-to=. "$dir/$path")
    checked=$((checked + 1))
    if ! grep -qxF -- "$resolved" <<<"$known"; then
      echo "$file: no such file in the tree: $target"
      broken=$((broken + 1))
    elif [ -n "$fragment" ]; then
      headings=$(anchors "$resolved")
      if ! grep -qxF -- "$fragment" <<<"$headings"; then
        echo "$file: no heading for #$fragment in $resolved"
        broken=$((broken + 1))
      fi
    fi
  done <<<"$links"$'\n'"$definitions"
done <<<"$pages"

echo "$checked relative links checked, $broken broken"
# None at all means the search for them broke, not that every link is good.
[ "$checked" -gt 0 ] || { echo "check-links: no relative link found in any Markdown file" >&2; exit 1; }
[ "$broken" -eq 0 ]
