/*
 * Places each paragraph of a chapter on the chapter's music: scene i is paired with timeline
 * section i, and a paragraph's reading start, taken as a fraction of its scene's reading span, is
 * scaled onto that section's bars. computeSyncMap builds a timeline from the plan's form, turns
 * each paragraph's tick into seconds, and the entries are written as CSV or JSON with paragraph
 * and scene numbered from one. paragraphAtMusicTime runs the same mapping backwards for a playback
 * tick.
 */
#include "book/SyncMap.h"

#include "book/TextHelpers.h"
#include "engine/Timeline.h"

#include <algorithm>

namespace corvel
{

namespace
{
    // Sets only the tick resolution of the map's own timeline, since every tick is turned into
    // seconds before it is stored.
    constexpr int32_t mapTicksPerQuarter = 480;
    // The bpm used when the first section carries no positive tempo.
    constexpr int32_t fallbackTempo = 80;
    constexpr int32_t beginningWords = 8;

    struct SceneBounds
    {
        int32_t first = 0;
        int32_t end = 0;
    };

    // Clamps a scene's paragraph range into the chapter, so the range always has at least one
    // paragraph; with 10 paragraphs, desde 7 and hasta 12 give 7..9, and desde 12 gives 9..9.
    SceneBounds boundsOf (const Escena& scene, int32_t paragraphCount)
    {
        const int32_t last = paragraphCount - 1;
        SceneBounds b;
        b.first = std::max (std::min (scene.desde, last), 0);
        b.end = std::min (scene.hasta, last);
        if (b.end < b.first)
            b.end = b.first;
        return b;
    }

    /** A cell a spreadsheet would read as a formula gets a leading apostrophe,
        which it shows as text. */
    std::string csvCell (const std::string& text)
    {
        std::string cell = "\"";
        if (! text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@'
                               || text[0] == '\t' || text[0] == '\r'))
            cell += '\'';
        for (char c : text)
        {
            // A quote inside the text is doubled, as quoted CSV fields require.
            if (c == '"')
                cell += '"';
            cell += c;
        }
        return cell + "\"";
    }
}

bool TextoCapitulo::syncMatchesTimeline (const std::vector<Escena>& scenes, const Timeline& timeline) const noexcept
{
    // The mapping is defined only when there is exactly one timeline section per scene.
    return ! parrafos.empty() && ! scenes.empty() && timeline.sections.size() == scenes.size();
}

double TextoCapitulo::paragraphStartTick (const Escena& scene, const SectionTiming& section, int32_t paragraph) const noexcept
{
    const auto count = (int32_t) parrafos.size();
    if (count == 0)
        return section.start;
    const auto bounds = boundsOf (scene, count);
    // The scene's reading span starts where the paragraph before it ends, or at second 0 for the
    // chapter's first paragraph.
    const double r0 = bounds.first == 0 ? 0.0 : paragraphEndSecond (bounds.first - 1);
    const double r1 = paragraphEndSecond (bounds.end);
    const auto& p = parrafos[(size_t) std::clamp (paragraph, 0, count - 1)];
    // The divisor is floored so that a span of zero length cannot divide by zero. For example, a
    // scene read from 60 s to 90 s with the paragraph starting at 75 s gives f = 0.5; in a section
    // of 8 bars of 1920 ticks starting at tick 3840, that is 3840 + 0.5 × 8 × 1920 = 11520.
    const double f = std::clamp ((p.inicio_lectura - r0) / std::max (r1 - r0, 0.000001), 0.0, 1.0);
    return section.start + f * section.bars * (double) section.ticksPerBar;
}

int32_t TextoCapitulo::paragraphAtMusicTime (const std::vector<Escena>& scenes, const Timeline& timeline,
                                             double tick) const noexcept
{
    if (! syncMatchesTimeline (scenes, timeline))
        return -1;
    size_t s = 0;
    // Takes the last section starting at or before the tick; any tick before section 1 starts
    // falls in section 0.
    for (size_t i = 1; i < timeline.sections.size(); ++i)
        if (timeline.sections[i].start <= tick)
            s = i;
    const auto& scene = scenes[s];
    const auto bounds = boundsOf (scene, (int32_t) parrafos.size());
    int32_t p = bounds.first;
    // Moves on while the tick has reached the next paragraph's start, never past the scene's last
    // paragraph.
    while (p < bounds.end && tick >= paragraphStartTick (scene, timeline.sections[s], p + 1))
        ++p;
    return p;
}

std::vector<SyncMapEntry> computeSyncMap (const TextoCapitulo& chapter, const std::vector<Escena>& scenes,
                                          const ChapterPlan& plan)
{
    std::vector<SyncMapEntry> entries;
    const auto& sections = plan.form.sections;
    if (sections.empty() || chapter.parrafos.empty())
        return entries;

    // The tempo map the chapter's music plays with, so a paragraph's second
    // agrees with the player and the exported file, ritardando included.
    const int32_t tempo = sections.front().tempo > 0 ? sections.front().tempo : fallbackTempo;
    const Timeline timeline = buildTimeline (plan.form, tempo, 4, 4, mapTicksPerQuarter, plan.tonic,
                                             isMinorLikeScale (plan.homeScale));
    const auto count = (int32_t) chapter.parrafos.size();
    // Stops at whichever runs out first, scenes or sections, so extra scenes produce no entries.
    for (size_t i = 0; i < scenes.size() && i < timeline.sections.size(); ++i)
    {
        const auto bounds = boundsOf (scenes[i], count);
        for (int32_t p = bounds.first; p <= bounds.end; ++p)
        {
            const auto& paragraph = chapter.parrafos[(size_t) p];
            SyncMapEntry e;
            e.parrafo = p;
            e.escena = (int32_t) i;
            e.segundo_lectura = paragraph.inicio_lectura;
            e.segundo_musica = ticksToSeconds (timeline, chapter.paragraphStartTick (scenes[i], timeline.sections[i], p));
            e.inicio = firstWords (paragraph.texto, beginningWords);
            entries.push_back (std::move (e));
        }
    }
    return entries;
}

std::string writeSyncMapCsv (const std::vector<SyncMapEntry>& entries)
{
    // Seconds are written with two decimals, and paragraph and scene are numbered from one.
    std::string text = "parrafo,escena,segundo_lectura,segundo_musica,inicio\n";
    for (const auto& e : entries)
        text += std::to_string (e.parrafo + 1) + "," + std::to_string (e.escena + 1) + ","
              + formatFixed (e.segundo_lectura, 2) + "," + formatFixed (e.segundo_musica, 2) + "," + csvCell (e.inicio)
              + "\n";
    return text;
}

std::string writeSyncMapJson (const std::vector<SyncMapEntry>& entries)
{
    std::string text = "[\n";
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries[i];
        // Every entry except the last is followed by a comma, which keeps the array valid JSON.
        text += "  {\"parrafo\": " + std::to_string (e.parrafo + 1) + ", \"escena\": " + std::to_string (e.escena + 1)
              + ", \"segundo_lectura\": " + formatFixed (e.segundo_lectura, 2)
              + ", \"segundo_musica\": " + formatFixed (e.segundo_musica, 2) + ", \"inicio\": \"" + escapeJson (e.inicio)
              + "\"}" + (i + 1 < entries.size() ? ",\n" : "\n");
    }
    return text + "]\n";
}

} // namespace corvel
