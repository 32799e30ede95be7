// Composing the chapter's music and installing it in the processor as the
// current generation.

#include "book/SesionLibro.h"

#include "book/ChapterMusic.h"
#include "book/SessionStateGuard.h"
#include "engine/OrchestrationScoring.h"
#include "platform/MillisecondClock.h"

namespace corvel
{
namespace
{
    constexpr int32_t chapterMetre = 4; // the chapter score is written in 4/4

    bool hasScenes (const Analisis& analysis)
    {
        return analysis.ok && ! analysis.escenas.empty();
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

    auto newPlan = structureFromAnalysis (capitulo, analisis, planOptions());
    if (newPlan.form.sections.empty())
    {
        error = translate ("El análisis no tiene escenas.");
        return false;
    }

    const auto percussion = procesador.percussionTable();
    auto music = composeChapterScore (newPlan, seed, percussion);
    auto parts = music.parts;
    parts.resize (static_cast<size_t> (numParts));
    foldPartsIntoRanges (parts, procesador.partRanges());

    bool anyNote = false;
    for (const auto& part : parts)
        anyNote = anyNote || ! part.empty();
    if (! anyNote)
    {
        error = translate ("No se ha podido componer la música.");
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

int32_t SesionLibro::chapterRegenerationHook (int32_t seed)
{
    if (! hayPlan || ! hasScenes (analisis))
        return -1;
    std::string error;
    return composeChapterMusic (seed, error) ? 1 : 0;
}

} // namespace corvel
