/*
 * Stands in for the processor in the book-session tests by recording requests instead of acting on
 * them. It keeps the undo labels, the number of stashes, and the last installed chapter music with
 * an install count. The reading clock and the installed token are read back from that last
 * installation, so the session's reading text follows whatever it last installed. Export and
 * render calls report failure or idle, and the percussion table is the default map.
 */
#pragma once

#include "book/SesionLibro.h"

#include <string>

namespace testing_support
{

/** The processor as the book session sees it, recording what the session
    asked of it. */
class SessionTestHost : public corvel::SessionHost
{
public:
    void setGenerationHook (GenerationHook newHook) override { hook = std::move (newHook); }
    platform::CriticalSection& projectStateLock() override { return lock; }
    bool recordUndoStep (const juce::String& label) override { undoLabels.add (label); return true; }
    void stashForComparison() override { ++stashes; }
    // Empty unless a test fills `ranges`.
    std::vector<PartRange> partRanges() override { return ranges; }
    PercussionMap percussionTable() override { return defaultPercussionMap(); }
    void installChapterMusic (const corvel::ChapterInstallation& music) override { installed = music; ++installs; }
    // Before any install, this clock is built from a default-constructed installation.
    corvel::ReadingClock readingClock() override { return { installed.timeline, installed.baseMelody.ppq }; }
    std::string installedChapterMusic() override { return installed.token; }
    bool chapterHoldsGenerations() override { return holds; }
    bool writeOrchestraMidi (juce::File&, juce::String&) override { return false; }
    bool startChapterRender (const juce::File&, int32_t) override { return false; }
    juce::String silentRenderReason() override { return {}; }
    bool isAudioRenderRunning() override { return false; }
    bool stopChapterRender (const juce::File&) override { return false; }
    bool takeAudioRenderResult (juce::String&, bool&) override { return false; }
    double audioRenderProgress() override { return 0.0; }

    GenerationHook hook;
    platform::CriticalSection lock;
    juce::StringArray undoLabels;
    int stashes = 0;
    std::vector<PartRange> ranges;
    corvel::ChapterInstallation installed;
    int installs = 0;
    bool holds = true;     ///< the user has not chosen a melody or structure of their own since
};

/** A chapter of five paragraphs in two scenes (a break line between them). */
inline std::string twoSceneChapter()
{
    // SesionLibroTest relies on this exact text: five paragraphs after the heading, split into two
    // scenes at "* * *", and the first paragraph's wording in its expected reading line.
    return "# La tormenta\n\n"
           "Ana llegó al puerto al amanecer y miró el mar tranquilo.\n\n"
           "Luis la esperaba junto a las barcas, callado y sereno.\n\n"
           "* * *\n\n"
           "De pronto el viento rugió, ¡la tormenta golpeaba las velas!\n\n"
           "Corrieron entre gritos, el agua helada les cortaba la cara.\n\n"
           "Al final, agotados, se abrazaron bajo la lluvia.\n\n";
}

} // namespace testing_support
