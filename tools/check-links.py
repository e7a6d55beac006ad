#!/usr/bin/python3
"""Checks that every relative link in the project's Markdown files resolves: to a file the tree
tracks, or a folder that holds one, and a #fragment to a heading of it (as GitHub makes them: lower
case, punctuation dropped, letters of any script kept, spaces as hyphens). The pages are read by
markdown-it, a CommonMark parser (Debian's python3-markdown-it), so every form of link counts as it
would on the page: inline ones with or without a title or angle brackets, reference ones, images,
and the href and src of HTML in the page; a link inside a code span or a fenced block is no link,
and a line there is no heading. Links with a scheme (https:, mailto:) are not followed.
  tools/check-links.py       exits 1 and names each broken link; 2 when it could not run
"""
import functools
import html.parser
import os
import re
import subprocess
import sys
import urllib.parse

try:
    from markdown_it import MarkdownIt
except ImportError:
    print("check-links: could not run: no markdown-it (python3-markdown-it, which tools/setup-debian.sh"
          " installs)", file=sys.stderr)
    sys.exit(2)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")
parser = MarkdownIt("commonmark")


def tokens_of(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as page:
        return parser.parse(page.read())


class HtmlLinks(html.parser.HTMLParser):
    """The href and src of the HTML a page holds."""

    def __init__(self):
        super().__init__()
        self.found = []

    def handle_starttag(self, tag, attrs):
        self.found += [value for name, value in attrs if name in ("href", "src") and value]


def html_links(text):
    reader = HtmlLinks()
    reader.feed(text)
    reader.close()
    return reader.found


def inline_text(token):
    """The text a heading shows: its words and code spans, without the markup."""
    return "".join(child.content for child in token.children or []
                   if child.type in ("text", "code_inline"))


@functools.lru_cache(maxsize=None)
def anchors(path):
    found, tokens = set(), tokens_of(path)
    for index, token in enumerate(tokens):
        if token.type == "heading_open":
            words = inline_text(tokens[index + 1]).strip().lower()
            found.add(re.sub(r"[^\w -]", "", words).replace(" ", "-"))
    return found


def links(path):
    for token in tokens_of(path):
        if token.type == "html_block":
            yield from html_links(token.content)
        for child in token.children or []:
            if child.type == "link_open":
                yield child.attrs["href"]
            elif child.type == "image":
                yield child.attrs["src"]
            elif child.type == "html_inline":
                yield from html_links(child.content)


def main():
    listed = subprocess.run(["git", "-C", ROOT, "ls-files", "-z"], capture_output=True, check=True)
    tracked = [name for name in listed.stdout.decode().split("\0") if name]
    known = set()
    for name in tracked:
        parts = name.split("/")
        known.update("/".join(parts[:end]) for end in range(1, len(parts) + 1))
    pages = [name for name in tracked if name.endswith(".md")]
    if not pages:
        sys.exit("check-links: no Markdown file in the tree")
    checked = broken = 0
    for page in pages:
        for target in links(page):
            if SCHEME.match(target):
                continue
            path, _, fragment = urllib.parse.unquote(target).partition("#")
            resolved = page
            if path:
                resolved = os.path.normpath(os.path.join(os.path.dirname(page), path))
            checked += 1
            if resolved not in known:
                print(f"{page}: no such file in the tree: {target}")
                broken += 1
            elif fragment and (not os.path.isfile(os.path.join(ROOT, resolved))
                               or fragment not in anchors(resolved)):
                print(f"{page}: no heading for #{fragment} in {resolved}")
                broken += 1
    print(f"{checked} relative links checked, {broken} broken")
    # None at all means the search for them broke, not that every link is good.
    if checked == 0:
        sys.exit("check-links: no relative link found in any Markdown file")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
