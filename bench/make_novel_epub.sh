#!/usr/bin/env bash
# Writes a novel of about 100,000 words as an EPUB made by pandoc, for
# book_bench: 30 chapters of Spanish prose with dialogue, scene breaks,
# recurring characters and places. The text is the same on every run.
#   bench/make_novel_epub.sh OUT.epub [WORDS]
set -euo pipefail
out=${1:?usage: make_novel_epub.sh OUT.epub [WORDS]}
words=${2:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$words" > "$work/novela.md" <<'PY'
import random, sys
total = int(sys.argv[1])
rng = random.Random(20260101)
chapters = 30
people = ["Ana", "Tomás", "Lucía", "el capitán Ferrer", "Marta", "don Julián"]
places = ["el puerto", "la casa del faro", "el mercado", "la iglesia vieja", "el bosque", "la estación"]
moods = ["alegre", "triste", "miedo", "tranquila", "furiosa", "luz", "sombra", "tormenta", "amor",
         "muerte", "esperanza", "silencio", "grito", "risa", "lágrimas", "calma", "peligro", "fiesta"]
common = ("el la de que y en un una por con para sus los las del al se lo como más pero ya cuando "
          "muy sin sobre también hasta donde mientras tiempo noche día mar viento agua puerta camino "
          "mano ojos voz cielo ciudad barco calle ventana luz casa").split()
verbs = ["miraba", "caminó", "dijo", "pensaba", "esperó", "corrió", "escuchó", "abrió", "recordaba", "sintió"]

def sentence():
    n = rng.randint(8, 22)
    w = [rng.choice(common) for _ in range(n)]
    w[rng.randrange(n)] = rng.choice(verbs)
    if rng.random() < 0.5: w[rng.randrange(n)] = rng.choice(moods)
    if rng.random() < 0.4: w[rng.randrange(n)] = rng.choice(people)
    if rng.random() < 0.3: w.insert(rng.randrange(n), "en " + rng.choice(places))
    s = " ".join(w)
    return s[0].upper() + s[1:] + "."

print("---\ntitle: El faro del norte\nlang: es\n---\n")
per_chapter = total // chapters
for c in range(1, chapters + 1):
    print(f"# Capítulo {c}\n")
    count = 0
    while count < per_chapter:
        if rng.random() < 0.05:
            print("* * *\n")
        para = []
        while len(" ".join(para).split()) < rng.randint(40, 140):
            para.append(sentence())
        text = " ".join(para)
        if rng.random() < 0.2:
            text = "—" + text + " —dijo " + rng.choice(people) + "."
        print(text + "\n")
        count += len(text.split())
PY
pandoc --from markdown --to epub3 --epub-chapter-level=1 -o "$out" "$work/novela.md"
echo "$out: $(wc -w < "$work/novela.md") words"
