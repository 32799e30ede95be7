// The texts of the structure view that depend on nothing but their inputs:
// the chord lines read back from a generation report, their compressed
// form, key names, the help text and the tempo of the length estimate.

#include "editor/StructureView.h"

#include "engine/NoteNames.h"
#include "engine/Scales.h"
#include "engine/Styles.h"
#include "language/Translation.h"

namespace
{
    /** Two blanks, an en dash (U+2013), two blanks. */
    juce::String chordSeparator() { return juce::String::fromUTF8 ("  \xe2\x80\x93  "); }

    // Joins tokens from index from up to, but not including, to, with the chord separator; from ==
    // to gives an empty string.
    juce::String joinTokens (const juce::StringArray& tokens, int from, int to)
    {
        juce::StringArray part;
        for (int i = from; i < to; ++i)
            part.add (tokens[i]);
        return part.joinIntoString (chordSeparator());
    }

    // True only for a non-empty string of ASCII digits, so a sign, a space or a decimal point
    // rejects it.
    bool onlyDigits (const juce::String& text)
    {
        if (text.isEmpty())
            return false;
        for (auto c : text)
            if (c < '0' || c > '9')
                return false;
        return true;
    }

    // An empty entry becomes a blank line in helpText; every other entry is translated there.
    const char* const helpLines[] =
    {
        "QUÉ ES ESTA PESTAÑA",
        "",
        "La obra se divide en secciones. Cada sección decide cuánto dura, qué",
        "tempo y compás lleva, en qué tonalidad va, cuánto suena y si hay",
        "algún instrumento responsable. La orquestación se construye sobre",
        "este esqueleto: no es un adorno posterior.",
        "",
        "LAS COLUMNAS",
        "  Sección       Cómo se llama. Doble clic para cambiarlo. Solo es",
        "                informativo: sale en el informe y en el mapa de la DAW.",
        "  Compases      De 1 a 64, con - y +. Cambia la duración real y",
        "                desplaza el inicio de las secciones siguientes.",
        "  Compás        2/4 a 12/8, o auto para seguir el compás de la obra.",
        "                La melodía se reagrupa con esa métrica compás a",
        "                compás: un 7/8 suena agrupado en siete, no estirado.",
        "  Tempo         Pulsos por minuto, o auto. En auto se dibuja un arco:",
        "                arranca en el tempo del género, crece y vuelve para la",
        "                sección final, como un ritardando.",
        "  Tonalidad     La de la sección: la de la obra movida por el",
        "                transporte. Se elige el modo: el de la obra, el",
        "                paralelo (mayor o menor) o auto, que pone en el",
        "                paralelo la sección de contraste.",
        "  Nivel         Cuántas familias entran: calma (cuerdas graves y",
        "                guía), base (añade maderas) o tutti (metales y",
        "                percusión). Son entradas y salidas reales de partes,",
        "                no un simple cambio de volumen.",
        "  Dinámica      pp a ff, o auto, que sigue el arco de la forma.",
        "  Transp.       Semitonos sobre la tonalidad de la obra, de -12 a +12.",
        "                Al exportar, el cambio de armadura se escribe en el",
        "                MIDI en el tick exacto donde empieza la sección.",
        "  Solista       Un solo instrumento en la sección, con la guía",
        "                siempre presente. tutti para ninguno.",
        "  ↑ ↓ ⧉ ✕       Mover, duplicar y eliminar. Siempre queda una sección.",
        "",
        "LOS ACORDES",
        "  Debajo de cada sección, los acordes que suenan en ella en la",
        "  última obra orquestada, en orden. Si cambias la estructura, se",
        "  ven otra vez al pulsar «Aplicar y orquestar».",
        "",
        "CÓMO SE USA",
        "  1. Edita las secciones aquí y pulsa «Aplicar y orquestar».",
        "  2. La generación usa exactamente tus compases, tus tempos y tus",
        "     armaduras: no se reescalan al objetivo de duración del género.",
        "  3. «Volver a la forma predefinida» descarta los cambios y recupera",
        "     la estructura que corresponde al género elegido.",
        "",
        "DESHACER",
        "  Todo lo que tocas aquí se puede deshacer, no solo generar. El",
        "  botón de la cabecera dice qué va a deshacer: «Deshacer:",
        "  compás», «Deshacer: compases». Guarda hasta 16 pasos, y",
        "  los gestos seguidos del mismo tipo se agrupan: alargar una",
        "  sección con «+» veinte veces es un solo paso.",
    };
}

// Rewrites a chord list so its longest run of back-to-back repeats shows once, in parentheses,
// with a repeat count. The other chords stay as they are, in order, joined with the chord
// separator.
juce::String MelvaneEditor::StructureView::compressChords (const juce::String& chords)
{
    juce::StringArray tokens;
    // Chords are split on spaces and hyphens, and empty pieces are dropped.
    tokens.addTokens (chords, " -", "");
    tokens.removeEmptyStrings();
    const int n = tokens.size();

    int bestStart = -1, bestPeriod = 0, bestCount = 0;
    // Lists of fewer than four chords are never compressed. A run may start only at one of the
    // first five chords, and its period is two chords or more.
    if (n >= 4)
        for (int i = 0; i <= juce::jmin (n - 4, 4); ++i)
            for (int p = 2; i + 2 * p <= n; ++p)
            {
                int copies = 1;
                for (int at = i + p; at + p <= n; at += p)
                {
                    bool same = true;
                    for (int k = 0; k < p && same; ++k)
                        same = tokens[at + k] == tokens[i + k];
                    if (! same)
                        break;
                    ++copies;
                }
                // The run covering the most chords wins. On a tie the one found first stays, so it
                // has the earlier start and the shorter period. For C G C G C G Am F the winner
                // starts at 0 with period 2 and 3 copies, covering 6 chords.
                if (copies >= 2 && p * copies > bestPeriod * bestCount)
                {
                    bestStart = i;
                    bestPeriod = p;
                    bestCount = copies;
                }
            }

    // With no repeat, the chords are only re-joined with the separator.
    if (bestStart < 0)
        return joinTokens (tokens, 0, n);

    juce::String text;
    if (bestStart > 0)
        text << joinTokens (tokens, 0, bestStart) << chordSeparator();
    // For the example above this gives the period C, G in parentheses, a sign and the count 3,
    // followed by the separator and Am, F.
    text << "(" << joinTokens (tokens, bestStart, bestStart + bestPeriod) << ") " << juce::String::fromUTF8 ("\xc3\x97") << bestCount;
    const int after = bestStart + bestPeriod * bestCount;
    if (after < n)
        text << chordSeparator() << joinTokens (tokens, after, n);
    return text;
}

// Reads, from each report line of the form "... (<bars>c, ...): <chords>", the chords after the
// colon and the bar count. Lines without that shape are skipped. For "A (8c, 4/4): C G Am" it
// gives chords "C G Am" and 8 bars.
std::vector<MelvaneEditor::StructureView::ChordLine> MelvaneEditor::StructureView::parseChordLines (const juce::String& report)
{
    std::vector<ChordLine> lines;
    juce::StringArray reportLines;
    reportLines.addLines (report);
    for (const auto& line : reportLines)
    {
        const int close = line.indexOf ("): ");
        if (close < 0)
            continue;
        // The bar count belongs to the last "(" before the first "): ", so an earlier parenthesis
        // in the line is ignored.
        const int open = line.substring (0, close).lastIndexOfChar ('(');
        if (open < 0)
            continue;
        const auto inside = line.substring (open + 1, close);
        const int c = inside.indexOf ("c, ");
        if (c < 0)
            continue;
        const auto digits = inside.substring (0, c);
        if (! onlyDigits (digits))
            continue;
        // Digits that overflow an int would not be a real bar count; they
        // are kept as "no count" rather than wrapped.
        const auto bars = digits.length() <= 6 ? digits.getIntValue() : 0;
        lines.push_back ({ line.substring (close + 3).trim(), bars });
    }
    return lines;
}

// Builds a key name from a pitch class and a scale index. An index outside scaleNames gives an
// empty scale part, leaving a trailing blank.
juce::String MelvaneEditor::StructureView::keyText (int pitchClass, int scale)
{
    const auto scales = scaleNames();
    const auto scalePart = scale >= 0 && scale < (int) scales.size() ? scales[(size_t) scale].toLowerCase() : juce::String();
    return tr (keyTonicName (pitchClass, isMinorMode (scale))) + " " + scalePart;
}

juce::String MelvaneEditor::StructureView::sectionNameText (const std::string& name)
{
    auto base = name;
    // Trailing apostrophes, as added to duplicated sections, are kept out of the translated part
    // and appended again. "Coda''" shows as the translation of "Coda" followed by "''".
    while (! base.empty() && base.back() == '\'')
        base.pop_back();
    return tr (base.c_str()) + juce::String::fromUTF8 (name.c_str() + base.size());
}

juce::String MelvaneEditor::StructureView::helpText()
{
    juce::String text;
    for (const char* line : helpLines)
        text << (*line != 0 ? tr (line) : juce::String()) << "\n";
    return text;
}

// The midpoint of the style's tempo range, rounded down by integer division: a range of 60 to 91
// gives 75.
int MelvaneEditor::StructureView::styleTempo (int style)
{
    const auto [lowest, highest] = styleTempoRange (style);
    return (lowest + highest) / 2;
}
