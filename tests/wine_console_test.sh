#!/usr/bin/env bash
# Runs kestravon-hub.exe under Wine inside a pseudo-terminal, so that its standard output is a
# Wine console, and checks what reaches the terminal.
#   wine_console_test.sh <wine runner> <kestravon-hub.exe> <expected report>
#
# Wine gives that console the OEM code page (437 here), not 65001, so the program must take its
# wide-character path. Had it written the UTF-8 bytes as they are, the console would have read the
# brain emoji's four bytes F0 9F A7 A0 as four code page 437 characters and shown "≡ƒºá". Through
# WriteConsoleW the emoji arrives as one surrogate pair; Wine may draw that pair as the emoji or as
# replacement characters, which is Wine's drawing of a pair and not a fault of the program, so
# either is accepted.
set -Eeuo pipefail
shopt -s inherit_errexit
# Wine hands what reaches its console on to the terminal in the character set of the locale: in
# the C locale everything past ASCII would arrive as "?", whatever the program wrote.
export LC_ALL=C.UTF-8
runner=$1
program=$2
expected=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Create the Wine prefix first, outside the terminal, so its messages stay out of the capture.
"$runner" cmd /c exit >/dev/null 2>&1 || true

script --quiet --return --command "$(printf '%q %q' "$runner" "$program")" /dev/null \
  </dev/null >"$work/terminal"
# Drop terminal control sequences and carriage returns; keep the text.
sed -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\r//g' "$work/terminal" >"$work/text"

fail() {
  echo "FAIL: $*" >&2
  echo "--- terminal text:" >&2
  cat "$work/text" >&2
  od -An -c "$work/text" | head -20 >&2
  exit 1
}

# Every line of the report, the first without its emoji, which is looked at below.
emoji=$(printf '\xf0\x9f\xa7\xa0')
first=$(head -n 1 "$expected")
title=${first#"$emoji"}
if [ -z "$title" ] || [ "$title" = "$first" ]; then
  fail "$expected: its first line does not start with the emoji"
fi
{ echo "$title" && tail -n +2 "$expected"; } >"$work/lines"
while IFS= read -r line; do
  grep -qF -- "$line" "$work/text" || fail "missing line: $line"
done <"$work/lines"

mojibake=$(printf '\xe2\x89\xa1\xc6\x92\xc2\xba\xc3\xa1')  # "≡ƒºá"
grep -qF -- "$mojibake" "$work/text" && fail "the emoji's UTF-8 bytes were shown in code page 437"

replacement=$(printf '\xef\xbf\xbd')
banner=$(grep -F -- "$title" "$work/text")
case "$banner" in
  "$emoji$title"* | "$replacement$title"* | "$replacement$replacement$title"*) ;;
  *) fail "the banner does not start with the emoji or its replacement: $banner" ;;
esac
echo "console output: ${banner%"$title"}$title (wide-character path)"
