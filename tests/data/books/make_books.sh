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
