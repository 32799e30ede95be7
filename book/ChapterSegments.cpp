/*
 * Cuts a long chapter into byte-budgeted runs of paragraphs and joins the runs' analyses back into
 * one analysis of the whole chapter. splitIntoSegments gives the Tramo list, and segmentText gives
 * each run's text. mergeSegmentAnalyses then takes one analysis per Tramo, in the same order, with
 * scene ranges counted from the run's first paragraph. earlierSegmentsSummary condenses analysed
 * scenes into context lines, and mergeKnownNames grows a name list without folded duplicates.
 */
#include "book/ChapterSegments.h"

#include "book/TextHelpers.h"
#include "language/Translation.h"

#include <algorithm>
#include <cmath>

namespace corvel
{
namespace
{
    constexpr int64_t paragraphOverheadBytes = 8; // "[n] " and the line end around each paragraph

    int64_t paragraphBytes (const ParrafoCapitulo& p) { return (int64_t) p.texto.size() + paragraphOverheadBytes; }

    // Never below 1, so a scene with a reversed range still weighs one paragraph in the merge
    // averages.
    int32_t paragraphsIn (const Escena& s) { return std::max (1, s.hasta - s.desde + 1); }

    std::string numbered (const char* fixed, int32_t number) { return translate (fixed) + std::to_string (number); }
}

std::vector<Tramo> splitIntoSegments (const TextoCapitulo& chapter, int32_t budget)
{
    const auto n = (int32_t) chapter.parrafos.size();
    if (n == 0)
        return {};

    int64_t total = 0;
    for (const auto& p : chapter.parrafos)
        total += paragraphBytes (p);
    if (budget <= 0 || total <= budget)
        return { { 0, n - 1 } };

    std::vector<Tramo> segments;
    for (int32_t b = 0; b < n;)
    {
        int32_t c = b;
        // The first paragraph is always taken, even past the budget, so b advances on every pass.
        int64_t sum = paragraphBytes (chapter.parrafos[(size_t) b]);
        while (c + 1 < n && sum + paragraphBytes (chapter.parrafos[(size_t) c + 1]) <= budget)
            sum += paragraphBytes (chapter.parrafos[(size_t) ++c]);

        int32_t end = c;
        // Only a segment that is not the last looks for a scene break to cut before. With b = 0
        // and c = 9, e is 6, so paragraphs 9, 8 and 7 are checked from the latest down; a break at
        // 8 ends the segment at 7.
        if (c < n - 1)
        {
            const int32_t e = b + (c - b) * 2 / 3;
            for (int32_t k = c; k > e; --k)
                if (chapter.parrafos[(size_t) k].separador != 0)
                {
                    end = k - 1;
                    break;
                }
        }
        segments.push_back ({ b, end });
        b = end + 1;
    }
    return segments;
}

TextoCapitulo segmentText (const TextoCapitulo& chapter, const Tramo& tramo)
{
    TextoCapitulo segment;
    const auto n = (int32_t) chapter.parrafos.size();
    if (tramo.primero == 0)
        segment.titulo = chapter.titulo;

    const int32_t first = std::max (tramo.primero, 0);
    const int32_t last = std::min (tramo.ultimo, n - 1);
    for (int32_t i = first; i <= last; ++i)
        segment.parrafos.push_back (chapter.parrafos[(size_t) i]);
    if (segment.parrafos.empty())
        return segment;

    // Only the first segment's opening paragraph loses its break flag.
    if (tramo.primero <= 0)
        segment.parrafos.front().separador = 0;
    const double start = segment.parrafos.front().inicio_lectura;
    for (auto& p : segment.parrafos)
    {
        p.inicio_lectura -= start;
        segment.palabras += p.palabras;
        segment.segundos += p.duracion_lectura;
    }
    return segment;
}

std::string earlierSegmentsSummary (const Analisis& analysis, int32_t maxBytes)
{
    std::string text;
    for (const auto& scene : analysis.escenas)
    {
        if (scene.resumen.empty())
            continue;
        text += "- " + scene.resumen + " ";
        if (! scene.ambiente.empty())
            text += "(" + scene.ambiente + ")";
        text += "\n";
    }
    if (maxBytes < 0)
        maxBytes = 0;
    if ((int64_t) text.size() <= maxBytes)
        return text;

    // The cut goes just after the first line end inside the last maxBytes bytes, so only whole
    // lines remain; maxBytes 0 finds no line end and gives an empty string.
    const auto tailStart = text.size() - (size_t) maxBytes;
    const auto lf = text.find ('\n', tailStart);
    return lf == std::string::npos ? std::string() : text.substr (lf + 1);
}

Analisis mergeSegmentAnalyses (const std::vector<Tramo>& tramos, const std::vector<Analisis>& analyses, int32_t paragraphCount)
{
    Analisis merged;
    if (analyses.empty() || analyses.size() != tramos.size())
        return merged;

    merged.ok = true;
    for (size_t i = 0; i < analyses.size(); ++i)
    {
        const auto& a = analyses[i];
        const auto& t = tramos[i];
        const auto label = numbered ("Tramo ", (int32_t) i + 1) + ": ";
        // The first failing segment ends the merge with its error labelled "Tramo n: ", and the
        // scenes gathered so far are then cleared.
        if (! a.ok)
        {
            merged.ok = false;
            merged.error = label + a.error;
            break;
        }
        if (merged.tono_general.empty()) merged.tono_general = a.tono_general;
        if (merged.genero_musical.empty()) merged.genero_musical = a.genero_musical;
        for (const auto& w : a.warnings)
            merged.warnings.push_back (label + w);

        for (auto s : a.escenas)
        {
            // Scene ranges are moved to chapter indexes, with hasta clamped to the segment's last
            // paragraph; a scene left empty is dropped.
            s.desde += t.primero;
            s.hasta = std::min (t.ultimo, t.primero + s.hasta);
            if (s.hasta < s.desde)
                continue;

            if (i > 0 && ! merged.escenas.empty() && s.desde == t.primero)
            {
                auto& p = merged.escenas.back();
                // Values are averaged by paragraph count: 6 paragraphs at tension 0.4 joined with
                // 2 at 0.5 give 0.425, and the joined scene ends where s ends.
                if (p.hasta == s.desde - 1 && p.receta == s.receta && p.modo == s.modo && std::abs (p.tension - s.tension) < 0.15)
                {
                    const double wp = paragraphsIn (p), ws = paragraphsIn (s);
                    p.valencia = (wp * p.valencia + ws * s.valencia) / (wp + ws);
                    p.activacion = (wp * p.activacion + ws * s.activacion) / (wp + ws);
                    p.tension = (wp * p.tension + ws * s.tension) / (wp + ws);
                    if (! s.resumen.empty() && s.resumen != p.resumen)
                        p.resumen += "; " + s.resumen;
                    p.hasta = s.hasta;
                    continue;
                }
            }
            merged.escenas.push_back (std::move (s));
        }
    }

    // Only the ends are checked: the first scene must start at paragraph 0 and the last must end
    // at paragraphCount - 1.
    if (merged.ok && (merged.escenas.empty() || merged.escenas.front().desde != 0
                      || merged.escenas.back().hasta != paragraphCount - 1))
    {
        merged.ok = false;
        merged.error = translate ("Los tramos no cubren el capítulo entero.");
    }
    if (! merged.ok)
        merged.escenas.clear();
    return merged;
}

std::vector<std::string> mergeKnownNames (const std::vector<std::string>& known, const std::vector<std::string>& added)
{
    // Duplicates inside known stay; an added name is skipped when its folded form matches any kept
    // name, including names added earlier.
    auto result = known;
    std::vector<std::string> folded;
    for (const auto& name : result)
        folded.push_back (foldText (name));
    for (const auto& name : added)
    {
        const auto key = foldText (name);
        if (std::find (folded.begin(), folded.end(), key) == folded.end())
        {
            result.push_back (name);
            folded.push_back (key);
        }
    }
    return result;
}

} // namespace corvel
