#pragma once

#include "engine/ScoreTypes.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

/** The user's melodic habits, learned from the melodies the user brings in:
    which interval (-7..+7 semitones) follows each pitch class, and which onset
    distance follows each note length. The melody generator leans towards them
    in proportion to weight().

    One instance serves the whole program (instance()). Every operation takes
    the object's own mutex for its whole duration, so any thread may call any
    of them; the generator reads from the book workflow's threads while the
    message thread learns from an import. */
class LearnedStyle
{
public:
    static constexpr int numPitchClasses = 12;
    static constexpr int numIntervals = 15;     ///< -7..+7 semitones
    static constexpr int numLengthClasses = 5;  ///< see lengthClass

    LearnedStyle() = default;
    LearnedStyle (const LearnedStyle&) = delete;
    LearnedStyle& operator= (const LearnedStyle&) = delete;

    /** The program's one instance. */
    static LearnedStyle& instance();
    /** reset() of the program's instance. */
    static void resetInstance();

    /** Counts every pair of successive notes (in time order) whose onsets
        differ and whose interval lies within -7..+7. Fewer than 3 notes teach
        nothing. Learns also while disabled. */
    void learnFromNotes (const std::vector<ScoreNote>& notes, int32_t ppq);

    /** Takes back what learnFromNotes taught for the same notes and ppq
        (no cell or count goes below 0), so that undoing one learning step
        keeps whatever was learned from other melodies since. */
    void unlearnFromNotes (const std::vector<ScoreNote>& notes, int32_t ppq);

    /** Adds the counts of a saveText text to the statistics (undoing a
        forget while other melodies were learned since keeps those too); the
        enabled flag stays. False, nothing changed, for a text that does not
        read completely. */
    bool addText (const std::string& text);

    /** min(count / 600, 0.6) while enabled and not empty, else 0: the share
        the learned habits get in the generator's choices. */
    double weight() const;

    /** 0..1: how typical the interval is after the pitch's class; 0 while
        disabled, empty, or with fewer than 4 intervals seen after that class. */
    double intervalProbability (int32_t pitch, int32_t interval) const;

    /** 0..1: how typical an onset distance of candidate ticks is after a note
        of previous ticks; 0 while disabled, empty or with fewer than 4 seen. */
    double rhythmProbability (int32_t previous, int32_t candidate, int32_t ppq) const;

    int64_t sampleCount() const;
    bool isEnabled() const;
    void setEnabled (bool shouldBeEnabled);

    /** Forgets every count; the enabled flag stays. */
    void reset();

    /** One line: "A1", the enabled flag, the count, then the 180 interval
        cells and the 25 rhythm cells with three decimals, space separated. */
    std::string saveText() const;

    /** Reads the text of saveText. A text not starting with the tag "A1"
        changes nothing and returns false. A text with the tag but a missing,
        malformed, negative or non-finite value empties the statistics (the
        flag keeps the value read, or becomes off when the flag itself was
        unreadable) and returns false. Numbers are read independently of the
        C locale. The per-class totals are recomputed from the loaded rows. */
    bool loadText (const std::string& text);

    /** Learned length class of a tick value at the given resolution: 0 up to
        a sixteenth, 1 an eighth, 2 a quarter, 3 a half, 4 longer (bounds 120,
        240, 480, 960 ticks at 480 per quarter). */
    static int lengthClass (int64_t ticks, int32_t ppq) noexcept;

private:
    struct Counts;
    static bool readCounts (const std::string& text, bool& flag, Counts& counts);
    void countPairs (const std::vector<ScoreNote>& notes, int32_t ppq, double step);
    void recomputeTotalsLocked();
    void resetLocked();

    mutable std::mutex mutex;
    bool enabled = true;
    int64_t count = 0;
    double intervals[numPitchClasses][numIntervals] {};
    double rhythm[numLengthClasses][numLengthClasses] {};
    double classTotals[numPitchClasses] {};
};
