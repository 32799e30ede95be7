// Generation, variations and the A/B comparison on top of the orchestration
// driver. Whole generation records move between the processor, the A/B area
// and the variation slots, so a generation brought back keeps its own tempo,
// form, timeline, key, scores and sounds. A failed run puts the comparison
// state back as it was; only the undo step pushed for it stays.

#include "core/MelvaneProcessor.h"

#include "book/SesionLibro.h"
#include "core/StateLock.h"
#include "export/MidiExportFiles.h"
#include "language/Translation.h"
#include "platform/MillisecondClock.h"
#include "platform/StageClock.h"

#include <algorithm>
#include <chrono>
#include <future>

namespace
{
    constexpr size_t minimumMelodyNotes = 4;
    constexpr int32_t fewestVariations = 2;
    constexpr int32_t mostVariations = 6;
    constexpr uint32_t variationSeedStep = 7919; // a prime: the runs' seeds never coincide

    /** What a generation or a series may change besides the current record. */
    struct ComparisonState
    {
        GenerationRecord previous, swap;
        bool hasPrevious = false, showingPrevious = false;
        std::vector<PartNoteLists> variationParts;
        std::vector<PartControllerLanes> variationLanes;
        std::vector<OrchestrationScores> variationScores;
        std::vector<juce::String> variationReports;
        std::vector<GenerationPiece> variationPieces;
        int32_t activeVariation = -1;

        static ComparisonState of (MelvaneProcessor& p)
        {
            const platform::ScopedStage stage ("A/B copy");
            const StateLock lock (p.stateLock);
            return { p.previousGeneration, p.swapGeneration, p.hasPrevious, p.showingPrevious,
                     p.variationParts, p.variationLanes, p.variationScores, p.variationReports, p.variationPieces,
                     p.activeVariation };
        }

        void restore (MelvaneProcessor& p)
        {
            const platform::ScopedStage stage ("A/B copy");
            const StateLock lock (p.stateLock);
            p.previousGeneration = std::move (previous);
            p.swapGeneration = std::move (swap);
            p.hasPrevious = hasPrevious;
            p.showingPrevious = showingPrevious;
            p.variationParts = std::move (variationParts);
            p.variationLanes = std::move (variationLanes);
            p.variationScores = std::move (variationScores);
            p.variationReports = std::move (variationReports);
            p.variationPieces = std::move (variationPieces);
            p.activeVariation = activeVariation;
        }
    };

    /** A melody the driver can orchestrate: at least 4 notes over at least
        one bar (the harmony is laid out over the melody's bars, so a melody
        of 0 bars would give a piece without notes). */
    bool hasEnoughNotes (MelvaneProcessor& p)
    {
        const StateLock lock (p.stateLock);
        if (p.baseMelody.notes.size() < minimumMelodyNotes)
            p.generationFailure = "Faltan notas (mínimo 4)";
        else if (p.baseMelody.bars < 1)
            p.generationFailure = "La melodía base no tiene compases";
        else
            return true;
        return false;
    }

    /** The current generation becomes the previous one, when there is one. */
    void stash (MelvaneProcessor& p)
    {
        const StateLock lock (p.stateLock);
        auto current = p.takeGeneration();
        if (! current.hasNotes())
            return;
        p.previousGeneration = std::move (current);
        p.hasPrevious = true;
    }

    void clearVariations (MelvaneProcessor& p)
    {
        const StateLock lock (p.stateLock);
        p.variationParts.clear();
        p.variationLanes.clear();
        p.variationScores.clear();
        p.variationReports.clear();
        p.variationPieces.clear();
        p.activeVariation = -1;
    }

    /** Writes "orquesta.mid" for the generation just put in place. When it
        cannot be written (a generation without notes has nothing to write), the generation that was there and the comparison
        state come back, generationFailure says why, and the result is false:
        the file and what the processor holds never disagree. */
    bool rewriteOrchestraFile (MelvaneProcessor& p, const GenerationRecord& before, ComparisonState saved)
    {
        // A generation without notes (one the book workflow took) has no file to write.
        if (p.exportOrchestraMidi() || p.midiExportFailure == MidiWriteFailure::noNotes)
        {
            p.generationFailure.clear();
            return true;
        }
        p.putGeneration (before);
        saved.restore (p);
        p.generationFailure = p.midiExportFailureMessage().toStdString();
        return false;
    }

    /** Slot count: a slot exists in all five lists (a document read leaves
        them the same length; the pieces are filled by its reader). */
    size_t variationCount (const MelvaneProcessor& p) noexcept
    {
        return std::min ({ p.variationParts.size(), p.variationLanes.size(), p.variationScores.size(),
                           p.variationReports.size(), p.variationPieces.size() });
    }

    /** Writes a whole generation into a slot that exists, or appends one. Under the state lock. */
    void storeVariation (MelvaneProcessor& p, size_t slot, GenerationRecord g)
    {
        if (slot >= variationCount (p))
        {
            p.variationParts.push_back (std::move (g.parts));
            p.variationLanes.push_back (std::move (g.controllerLanes));
            p.variationScores.push_back (g.scores);
            p.variationReports.push_back (std::move (g.report));
            p.variationPieces.push_back (std::move (g.piece));
            return;
        }
        p.variationParts[slot] = std::move (g.parts);
        p.variationLanes[slot] = std::move (g.controllerLanes);
        p.variationScores[slot] = g.scores;
        p.variationReports[slot] = std::move (g.report);
        p.variationPieces[slot] = std::move (g.piece);
    }

    /** The generation of a slot that exists. Under the state lock. */
    GenerationRecord variationOf (const MelvaneProcessor& p, size_t slot)
    {
        return { p.variationParts[slot], p.variationLanes[slot], p.variationScores[slot], p.variationReports[slot],
                 p.variationPieces[slot] };
    }
}

void MelvaneProcessor::completeVariations()
{
    while (continueVariations (true)) {}
}

bool MelvaneProcessor::generate()
{
    completeVariations();
    if (! hasEnoughNotes (*this))
        return false;

    auto saved = ComparisonState::of (*this);
    stash (*this);
    showingPrevious = false;
    pushUndoStep (tr ("generación"));
    clearVariations (*this);

    if (orchestrate (0))
        return true;
    saved.restore (*this);
    return false;
}

/** A series of variations in progress: the engine's work of one run at a
    time on a worker thread (or, while the book workflow's hook composes, on
    the message thread through orchestrate), each finished run put in place
    and kept on the message thread, in the order the runs were started. */
struct VariationSeries
{
    int32_t runs = 0;
    int32_t started = 0;       ///< runs whose engine work has begun
    int32_t kept = 0;          ///< runs put in place and kept
    uint32_t base = 0;         ///< the first run's seed
    ComparisonState saved;
    GenerationRecord current;  ///< the generation before the series
    OrchestrationInput input;
    bool viaHook = false;
    bool stopped = false;      ///< a run failed: the runs kept so far stay
    std::future<ComposedGeneration> pending;
    bool writingFile = false;  ///< the best run is in place; its file is being written
    std::future<MidiWriteFailure> fileWrite;
    juce::File filePath;
    juce::String fileWriteDetail; ///< written by the file job, read after its future

    int32_t seedOf (int32_t run) const noexcept
    {
        return static_cast<int32_t> (base + static_cast<uint32_t> (run) * variationSeedStep);
    }
};

void VariationSeriesDeleter::operator() (VariationSeries* series) const
{
    if (series != nullptr && series->pending.valid())
        series->pending.wait(); // the worker's input lives in the series
    if (series != nullptr && series->fileWrite.valid())
        series->fileWrite.wait();
    delete series;
}

bool MelvaneProcessor::generateVariations (int32_t count)
{
    if (! startVariations (count, false))
        return false;
    while (continueVariations (true)) {}
    return lastVariationsResult;
}

bool MelvaneProcessor::startVariations (int32_t count, bool onWorker)
{
    if (variationSeries != nullptr || ! hasEnoughNotes (*this))
        return false;

    auto series = std::unique_ptr<VariationSeries, VariationSeriesDeleter> (new VariationSeries());
    series->runs = std::clamp (count, fewestVariations, mostVariations);
    pushUndoStep (tr ("variaciones"));
    series->saved = ComparisonState::of (*this);
    series->current = takeGeneration();
    stash (*this);
    {
        // The series starts from nothing: no run measures or keeps the
        // generation it replaces.
        const StateLock lock (stateLock);
        showingPrevious = false;
        clearVariations (*this);
        for (auto& part : parts)
            part.clear();
        for (auto& lane : controllerLanes)
            lane.clear();
        report.clear();
        scores = OrchestrationScores::fromValues ({});
    }

    // Only a series the hook would take (the chapter's music recomposed)
    // runs on the message thread; with a book session that has no chapter
    // music the runs are ordinary generations and go to the worker.
    const bool hookTakes = generationHook && (bookSession == nullptr || bookSession->recomposesGenerations());
    series->viaHook = ! onWorker || hookTakes;
    if (! series->viaHook)
    {
        series->input = takeOrchestrationInput();
        series->stopped = ! canOrchestrate (series->input);
    }
    series->base = static_cast<uint32_t> (platform::currentTimeMillis());
    variationSeries = std::move (series);
    variationsStarted();
    return true;
}

void MelvaneProcessor::variationsStarted()
{
    auto& series = *variationSeries;
    if (series.viaHook || series.stopped || series.started >= series.runs)
        return;
    int32_t seed = series.seedOf (series.started++);
    if (seed == 0)
        seed = static_cast<int32_t> (static_cast<uint32_t> (platform::currentTimeMillis()));
    series.pending = std::async (std::launch::async, [input = series.input, seed] { return composeGeneration (input, seed); });
}

bool MelvaneProcessor::continueVariations (bool wait)
{
    if (variationSeries == nullptr)
        return false;
    auto& series = *variationSeries;

    if (series.writingFile)
        return continueSeriesFile (wait);

    if (! series.stopped && series.kept < series.runs)
    {
        bool made = false;
        if (series.viaHook)
        {
            made = orchestrate (series.seedOf (series.kept));
        }
        else
        {
            if (! wait && series.pending.wait_for (std::chrono::seconds (0)) != std::future_status::ready)
                return true;
            auto composed = series.pending.get();
            variationsStarted(); // the next run's engine work goes on while this one is put in place
            // Only the chosen run's "orquesta.mid" is written, at the end:
            // the runs' own files would each be replaced by it.
            made = installGeneration (std::move (composed), series.input, false);
        }
        if (made)
        {
            auto run = takeGeneration();
            const StateLock lock (stateLock);
            storeVariation (*this, variationCount (*this), std::move (run));
            ++series.kept;
        }
        else
        {
            series.stopped = true; // the runs kept so far stay
        }
        if (! series.stopped && series.kept < series.runs)
            return true;
    }

    if (! series.viaHook)
        return startSeriesFile();

    // The end of the series: the best run is put in place.
    auto ended = std::move (variationSeries);
    lastVariationsResult = finishVariations (*ended);
    return false;
}

int32_t MelvaneProcessor::bestVariation()
{
    int32_t best = -1;
    const StateLock lock (stateLock);
    for (size_t i = 0; i < variationCount (*this); ++i)
        if (best < 0 || variationScores[i].overall > variationScores[static_cast<size_t> (best)].overall)
            best = static_cast<int32_t> (i); // strictly better only: the earliest wins a tie
    return best;
}

bool MelvaneProcessor::startSeriesFile()
{
    auto& series = *variationSeries;
    const int32_t best = bestVariation();
    if (best < 0 || ! placeVariation (best))
    {
        auto ended = std::move (variationSeries);
        putGeneration (ended->current);
        ended->saved.restore (*this);
        lastVariationsResult = false;
        return false;
    }
    // The chosen run's file is built and written on a worker.
    auto write = prepareOrchestraMidiWrite (series.filePath, &series.fileWriteDetail);
    series.fileWrite = std::async (std::launch::async, std::move (write));
    series.writingFile = true;
    return true;
}

bool MelvaneProcessor::continueSeriesFile (bool wait)
{
    auto& series = *variationSeries;
    if (! wait && series.fileWrite.wait_for (std::chrono::seconds (0)) != std::future_status::ready)
        return true;
    const auto failure = series.fileWrite.get();
    auto ended = std::move (variationSeries);
    midiExportFailure = failure;
    midiExportFailureDetail = ended->fileWriteDetail;
    if (failure == MidiWriteFailure::none || failure == MidiWriteFailure::noNotes)
    {
        const StateLock lock (stateLock);
        if (failure == MidiWriteFailure::none)
            lastOrchestraMidiPath = ended->filePath;
        generationFailure.clear();
        lastVariationsResult = true;
        return false;
    }
    // The chosen variation's file could not be written: the series is undone.
    putGeneration (ended->current);
    ended->saved.restore (*this);
    generationFailure = midiExportFailureMessage().toStdString();
    lastVariationsResult = false;
    return false;
}

bool MelvaneProcessor::finishVariations (VariationSeries& series)
{
    const int32_t best = bestVariation();
    if (best < 0)
    {
        putGeneration (series.current);
        series.saved.restore (*this);
        return false;
    }
    if (selectVariation (best))
        return true;
    // The chosen variation's file could not be written: the series is undone.
    const auto failure = generationFailure;
    putGeneration (series.current);
    series.saved.restore (*this);
    generationFailure = failure;
    return false;
}

int32_t MelvaneProcessor::variationRunsKept() const noexcept
{
    return variationSeries != nullptr ? variationSeries->kept : 0;
}

int32_t MelvaneProcessor::variationRunsPlanned() const noexcept
{
    return variationSeries != nullptr ? variationSeries->runs : 0;
}

bool MelvaneProcessor::selectVariation (int32_t index)
{
    completeVariations();
    const auto saved = ComparisonState::of (*this);
    const auto left = takeGeneration();
    if (! placeVariation (index))
        return false;
    return rewriteOrchestraFile (*this, left, saved);
}

bool MelvaneProcessor::placeVariation (int32_t index)
{
    GenerationRecord chosen;
    {
        const StateLock lock (stateLock);
        const auto count = static_cast<int32_t> (variationCount (*this));
        if (index < 0 || index >= count || index == activeVariation)
            return false;

        // The generation being left goes back into its slot, edits and
        // appended list included. While the previous generation is shown the
        // variation waits in the swap area, and the previous one stays stashed.
        if (activeVariation >= 0 && activeVariation < count)
            storeVariation (*this, static_cast<size_t> (activeVariation), showingPrevious ? swapGeneration : takeGeneration());
        if (showingPrevious)
        {
            swapGeneration = {};
            showingPrevious = false;
        }
        chosen = variationOf (*this, static_cast<size_t> (index));
    }

    exchangeGeneration (std::move (chosen));

    {
        const StateLock lock (stateLock);
        activeVariation = index;
        report << tr ("\n\nVariaciones generadas:\n");
        for (size_t c = 0; c < variationCount (*this); ++c)
            report << (static_cast<int32_t> (c) == activeVariation ? "  * " : "    ") << tr ("variacion ")
                   << static_cast<int> (c + 1) << tr ("   calidad ")
                   << static_cast<int> (variationScores[c].overall * 100.0 + 0.5) << "%\n";
    }
    return true;
}

double MelvaneProcessor::getVariationScores (int32_t index)
{
    const StateLock lock (stateLock);
    if (index < 0 || static_cast<size_t> (index) >= variationScores.size())
        return 0.0;
    return variationScores[static_cast<size_t> (index)].overall;
}

int32_t MelvaneProcessor::getNumVariations()
{
    const StateLock lock (stateLock);
    return static_cast<int32_t> (variationCount (*this));
}

GenerationRecord MelvaneProcessor::getVariation (int32_t index)
{
    const StateLock lock (stateLock);
    if (index < 0 || static_cast<size_t> (index) >= variationCount (*this))
        return {};
    return variationOf (*this, static_cast<size_t> (index));
}

bool MelvaneProcessor::toggleAB()
{
    completeVariations();
    {
        const StateLock lock (stateLock);
        if (! hasPrevious)
            return false;
    }

    const auto saved = ComparisonState::of (*this);
    auto held = takeGeneration();
    if (showingPrevious)
    {
        putGeneration (swapGeneration);
        const StateLock lock (stateLock);
        swapGeneration = {};
        showingPrevious = false;
    }
    else
    {
        putGeneration (previousGeneration);
        const StateLock lock (stateLock);
        swapGeneration = held;
        showingPrevious = true;
    }
    return rewriteOrchestraFile (*this, held, saved);
}

void MelvaneProcessor::stashGeneration()
{
    completeVariations();
    const StateLock lock (stateLock);
    stash (*this);
    clearVariations (*this);
    showingPrevious = false;
}
