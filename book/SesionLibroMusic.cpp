// Composing the chapter's music and installing it in the processor as the
// current generation.

#include "book/SesionLibro.h"

#include "book/ChapterMusic.h"
#include "book/MoodPresets.h"
#include "book/SessionStateGuard.h"
#include "book/TextDigest.h"
#include "engine/MusicLimits.h"
#include "engine/OrchestrationScoring.h"
#include "platform/MillisecondClock.h"

#include <algorithm>

namespace corvel
{
namespace
{
    constexpr int32_t chapterMetre = 4; // the chapter score is written in 4/4

    bool hasScenes (const Analisis& analysis)
    {
        return analysis.ok && ! analysis.escenas.empty();
    }

    constexpr const char* chapterTooLong =
        "El capítulo es demasiado largo para ponerle música de una vez: pártelo en capítulos más cortos.";

    /** The longest bar any scene's recipe may write, in seconds: its metre
        at its slowest tempo. The music follows the reading time, so a
        chapter read in s seconds takes at least s / this many bars. */
    double longestBarSeconds()
    {
        double longest = 1.0;
        for (int32_t i = 0; i < moodPresetCount; ++i)
        {
            const auto& preset = moodPresetAt (i);
            const double denominator = std::max (1, preset.timeDenominator < 2 ? 1 : preset.timeDenominator);
            longest = std::max (longest, preset.timeNumerator * 4.0 / denominator * 60.0 / std::max (1, preset.tempoMin));
        }
        return longest;
    }

    /** True when a plan of these sections stays within one generation's limits. */
    bool planFits (const Form& form)
    {
        if (form.sections.size() > static_cast<size_t> (maxMusicSections))
            return false;
        int64_t bars = 0;
        for (const auto& s : form.sections)
            bars += s.bars;
        return bars <= maxMusicBars;
    }
}

/** A composition computed but not yet installed: the plan and the processor's share. */
struct SesionLibro::PreparedMusic
{
    ChapterPlan plan;
    std::vector<std::vector<int32_t>> motifKinds;
    std::vector<Chord> chords;
    ChapterInstallation installation;
};

bool SesionLibro::prepareChapterMusic (int32_t seed, PreparedMusic& prepared, std::string& error)
{
    if (! hasScenes (analisis))
    {
        error = translate ("Primero analiza el capítulo.");
        return false;
    }

    // Music that a project could not hold is refused before it is
    // composed: the reading time alone gives the fewest bars it can take,
    // and the plan gives its exact sections and bars at once.
    if (analisis.escenas.size() > static_cast<size_t> (maxMusicSections)
        || capitulo.segundos / longestBarSeconds() > static_cast<double> (maxMusicBars))
    {
        error = translate (chapterTooLong);
        return false;
    }

    auto newPlan = structureFromAnalysis (capitulo, analisis, planOptions());
    if (newPlan.form.sections.empty())
    {
        error = translate ("El análisis no tiene escenas.");
        return false;
    }
    if (! planFits (newPlan.form))
    {
        error = translate (chapterTooLong);
        return false;
    }

    const auto percussion = procesador.percussionTable();
    auto music = composeChapterScore (newPlan, seed, percussion);
    auto parts = music.parts;
    parts.resize (static_cast<size_t> (numParts));
    foldPartsIntoRanges (parts, procesador.partRanges());

    bool anyNote = false;
    int64_t notes = static_cast<int64_t> (music.melody.size()), events = 0;
    for (const auto& part : parts)
    {
        anyNote = anyNote || ! part.empty();
        notes += static_cast<int64_t> (part.size());
    }
    for (const auto& lane : music.controllers)
        events += static_cast<int64_t> (lane.size());
    if (! anyNote)
    {
        error = translate ("No se ha podido componer la música.");
        return false;
    }
    if (notes > maxGenerationNotes || events > maxGenerationControllerEvents)
    {
        error = translate (chapterTooLong);
        return false;
    }

    const int32_t ppq = music.ticksPerQuarter;
    auto& install = prepared.installation;
    install.pieceScales = newPlan.sceneScales;
    install.style = newPlan.style;
    install.baseMelody.notes = music.melody;
    install.baseMelody.ppq = ppq;
    install.baseMelody.beats = 4;
    install.baseMelody.bars = 4;
    install.baseMelody.scale = newPlan.homeScale;
    install.baseMelody.root = newPlan.tonic;
    install.baseMelody.timeNumerator = chapterMetre;
    install.baseMelody.timeDenominator = 4;
    install.structure = newPlan.form;
    for (size_t p = 0; p < install.parts.size(); ++p)
    {
        install.parts[p] = std::move (parts[p]);
        if (p < music.controllers.size())
            install.controllerLanes[p] = music.controllers[p];
    }
    install.form = newPlan.form;
    install.timeline = music.timeline;
    install.tempo = newPlan.form.sections.front().tempo;
    install.keyUsed = newPlan.tonic;
    install.mode = newPlan.homeScale;
    install.ticksPerQuarter = ppq;
    install.scores = scoreOrchestration (install.parts, newPlan.style, newPlan.form, ppq, chapterMetre, 4);

    prepared.plan = std::move (newPlan);
    prepared.motifKinds = std::move (music.motifKinds);
    prepared.chords = std::move (music.chords);
    return true;
}

void SesionLibro::installChapterMusic (PreparedMusic& prepared)
{
    const SessionStateGuard lock (procesador.projectStateLock());
    plan = std::move (prepared.plan);
    motivosEscena = std::move (prepared.motifKinds);
    const int32_t ppq = prepared.installation.ticksPerQuarter;
    // Chords are spelled in each scene's own scale, as its report line names it.
    std::vector<int32_t> scales;
    for (size_t i = 0; i < plan.form.sections.size(); ++i)
        scales.push_back (i < plan.sceneScales.size() ? plan.sceneScales[i] : plan.homeScale);
    acordesEscena = describeSectionHarmony (plan.form, plan.tonic, prepared.chords, ppq, chapterMetre, 4, scales);
    prepared.installation.report = describeChapterMusic (*this);
    prepared.installation.token = musicToken();
    musicaInstalada = prepared.installation.token;
    procesador.installChapterMusic (prepared.installation);
    hayPlan = true;
}

bool SesionLibro::composeChapterMusic (int32_t seed, std::string& error)
{
    PreparedMusic prepared;
    if (! prepareChapterMusic (seed, prepared, error))
        return false;
    installChapterMusic (prepared);
    return true;
}

bool SesionLibro::generateChapterMusic (std::string& error)
{
    if (! hasScenes (analisis))
    {
        error = translate ("Primero analiza el capítulo.");
        return false;
    }

    // Composed first: a composition that fails leaves the undo history and
    // the A/B comparison as they were.
    const auto seed = static_cast<int32_t> (static_cast<uint32_t> (platform::currentTimeMillis()));
    PreparedMusic prepared;
    if (! prepareChapterMusic (seed, prepared, error))
        return false;

    procesador.recordUndoStep (tr ("música del capítulo"));
    procesador.stashForComparison();
    installChapterMusic (prepared);
    return true;
}

std::string SesionLibro::musicToken() const
{
    std::string identity = texto;
    identity += '\0';
    identity += std::to_string (ppm) + '\0' + std::to_string (tonica) + '\0' + receta + '\0' + (temasPersonaje ? "1" : "0");
    identity += '\0';
    identity += writeAnalysisJson (analisis);
    return textDigest (identity);
}

bool SesionLibro::musicaDelCapitulo()
{
    const SessionStateGuard lock (procesador.projectStateLock());
    return hayPlan && ! musicaInstalada.empty() && procesador.installedChapterMusic() == musicaInstalada;
}

bool SesionLibro::recomposesGenerations() const
{
    // The user's newer choice wins: once they put a melody or a structure of
    // their own in place, a generation orchestrates it, not the chapter.
    return hayPlan && hasScenes (analisis) && procesador.chapterHoldsGenerations();
}

int32_t SesionLibro::chapterRegenerationHook (int32_t seed)
{
    if (! recomposesGenerations())
        return -1;
    std::string error;
    return composeChapterMusic (seed, error) ? 1 : 0;
}

} // namespace corvel
