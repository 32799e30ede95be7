#!/usr/bin/env bash
# Makes the test books from the Markdown sources beside this script with
# Debian's pandoc:
#   bash make_books.sh OUTDIR
# writes into OUTDIR (created when missing):
#   novela.epub  EPUB 3 with navigation document, title page and cover image
#   novela.docx  Word document
#   novela.md    the Markdown source as its writer saved it
#   novela.txt   plain text
#   tres.epub    a 3-chapter EPUB 3 (title "Diario") for whole-book runs
# Every chapter is a level-1 heading of the source; paragraphs are blocks
# separated by blank lines; "***" is a scene break. Smart punctuation is off,
# so the books hold the sources' straight quotes as written.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:?usage: make_books.sh OUTDIR}"
mkdir -p "$out"

# A 1x1 PNG for the cover, so no binary file is kept with the sources.
base64 -d > "$out/cover.png" <<'PNG'
iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==
PNG

from=markdown-smart
pandoc -f "$from" -t epub3 --epub-cover-image="$out/cover.png" -o "$out/novela.epub" "$here/novela.md"
pandoc -f "$from" -t docx -o "$out/novela.docx" "$here/novela.md"
pandoc -f "$from" -t plain --wrap=none -o "$out/novela.txt" "$here/novela.md"
cp "$here/novela.md" "$out/novela.md"
pandoc -f "$from" -t epub3 -o "$out/tres.epub" "$here/tres.md"

# A chapter with footnotes and a sub-heading (notas.md):
#   notas.epub, notas.docx  with the notes as pandoc writes them
#   notas.md                the Markdown source as its writer saved it:
#                           metadata block, note references and notes
#   novela_cr.txt           novela.txt with classic Mac line ends (lone CR)
pandoc -f "$from" -t epub3 -o "$out/notas.epub" "$here/notas.md"
pandoc -f "$from" -t docx -o "$out/notas.docx" "$here/notas.md"
cp "$here/notas.md" "$out/notas.md"
tr '\n' '\r' < "$out/novela.txt" > "$out/novela_cr.txt"

# Markdown as writers save it through pandoc (novela.md passed through
# `pandoc -t markdown -s`): metadata block, paragraphs wrapped at 72
# columns, quotes escaped with backslashes, each scene break a line of 72
# hyphens:
#   novela_pandoc.md    as pandoc writes it
#   novela_bom.md       the same with a UTF-8 byte-order mark before it
#   novela_windows.md   with the mark and CR LF line ends, as a Windows
#                       editor saves it
#   novela_portada.docx a Word document whose title block has every field
#                       pandoc writes: title, subtitle, author and date
pandoc -f "$from" -t markdown -s -o "$out/novela_pandoc.md" "$here/novela.md"
{ printf '\xef\xbb\xbf'; cat "$out/novela_pandoc.md"; } > "$out/novela_bom.md"
{ printf '\xef\xbb\xbf'; sed 's/$/\r/' "$out/novela_pandoc.md"; } > "$out/novela_windows.md"
pandoc -f "$from" -t docx -M subtitle="Una novela" -M date="3 de mayo de 2024" \
    -o "$out/novela_portada.docx" "$here/novela.md"
