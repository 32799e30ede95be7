#include "engine/LearnedStyle.h"

#include "engine/Arithmetic.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace
{
    constexpr const char* textTag = "A1";
    constexpr double countAtFullWeight = 600.0;   // weight = count / 600, capped
    constexpr double maximumWeight = 0.6;          // reached at 360 pairs
    constexpr double minimumSamplesPerRow = 4.0;

    /** Splits a text at ASCII white space, without the locale. */
    class Tokens
    {
    public:
        explicit Tokens (std::string_view textToRead) : text (textToRead) {}

        bool next (std::string_view& token)
        {
            while (position < text.size() && isSpace (text[position]))
                ++position;
            if (position >= text.size())
                return false;
            const auto start = position;
            while (position < text.size() && ! isSpace (text[position]))
                ++position;
            token = text.substr (start, position - start);
            return true;
        }

    private:
        static bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

        std::string_view text;
        size_t position = 0;
    };

    bool parseInteger (std::string_view token, int64_t& value)
    {
        const auto* end = token.data() + token.size();
        const auto result = std::from_chars (token.data(), end, value);
        return result.ec == std::errc() && result.ptr == end;
    }

    bool parseCell (std::string_view token, double& value)
    {
        const auto* end = token.data() + token.size();
        const auto result = std::from_chars (token.data(), end, value, std::chars_format::fixed);
        return result.ec == std::errc() && result.ptr == end && std::isfinite (value) && value >= 0.0;
    }

    void appendCell (std::string& out, double value)
    {
        char buffer[64];
        const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, 3);
        out.push_back (' ');
        out.append (buffer, result.ptr);
    }
}

LearnedStyle& LearnedStyle::instance()
{
    static LearnedStyle style;
    return style;
}

void LearnedStyle::resetInstance()
{
    instance().reset();
}

int LearnedStyle::lengthClass (int64_t ticks, int32_t ppq) noexcept
{
    const double scaled = static_cast<double> (std::max<int64_t> (ticks, 1)) * 480.0 / std::max (ppq, 1);
    if (scaled <= 120.0) return 0;
    if (scaled <= 240.0) return 1;
    if (scaled <= 480.0) return 2;
    if (scaled <= 960.0) return 3;
    return 4;
}

void LearnedStyle::learnFromNotes (const std::vector<ScoreNote>& notes, int32_t ppq)
{
    countPairs (notes, ppq, 1.0);
}

void LearnedStyle::unlearnFromNotes (const std::vector<ScoreNote>& notes, int32_t ppq)
{
    countPairs (notes, ppq, -1.0);
}

void LearnedStyle::countPairs (const std::vector<ScoreNote>& notes, int32_t ppq, double step)
{
    if (notes.size() < 3)
        return;

    const std::lock_guard<std::mutex> lock (mutex);
    for (size_t i = 1; i < notes.size(); ++i)
    {
        const auto& before = notes[i - 1];
        const auto& note = notes[i];
        const int64_t distance = static_cast<int64_t> (note.start) - before.start;
        if (distance <= 0)
            continue;
        const int64_t interval = static_cast<int64_t> (note.pitch) - before.pitch;
        if (interval < -7 || interval > 7)
            continue;

        const int pitchClass = floorMod (before.pitch, 12);
        auto& cell = intervals[pitchClass][interval + 7];
        auto& beat = rhythm[lengthClass (before.length, ppq)][lengthClass (distance, ppq)];
        if (step < 0.0 && (cell <= 0.0 || beat <= 0.0 || count <= 0))
            continue; // taught nothing here, or already forgotten
        cell += step;
        classTotals[pitchClass] += step;
        beat += step;
        count += step < 0.0 ? -1 : 1;
    }
}

double LearnedStyle::weight() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (! enabled || count <= 0)
        return 0.0;
    return std::min (static_cast<double> (count) / countAtFullWeight, maximumWeight);
}

double LearnedStyle::intervalProbability (int32_t pitch, int32_t interval) const
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (! enabled || count <= 0)
        return 0.0;
    const int pitchClass = floorMod (pitch, 12);
    const double total = classTotals[pitchClass];
    if (total < minimumSamplesPerRow)
        return 0.0;
    // intervals beyond +-7 read the outer columns
    const auto column = static_cast<int> (std::clamp<int64_t> (static_cast<int64_t> (interval) + 7, 0, numIntervals - 1));
    return std::min (intervals[pitchClass][column] / total * 4.0, 1.0);
}

double LearnedStyle::rhythmProbability (int32_t previous, int32_t candidate, int32_t ppq) const
{
    const std::lock_guard<std::mutex> lock (mutex);
    if (! enabled || count <= 0)
        return 0.0;
    const int row = lengthClass (previous, ppq);
    double total = 0.0;
    for (double cell : rhythm[row])
        total += cell;
    if (total < minimumSamplesPerRow)
        return 0.0;
    return std::min (rhythm[row][lengthClass (candidate, ppq)] / total * 3.0, 1.0);
}

int64_t LearnedStyle::sampleCount() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return count;
}

bool LearnedStyle::isEnabled() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return enabled;
}

void LearnedStyle::setEnabled (bool shouldBeEnabled)
{
    const std::lock_guard<std::mutex> lock (mutex);
    enabled = shouldBeEnabled;
}

void LearnedStyle::reset()
{
    const std::lock_guard<std::mutex> lock (mutex);
    resetLocked();
}

void LearnedStyle::resetLocked()
{
    count = 0;
    std::fill (&intervals[0][0], &intervals[0][0] + numPitchClasses * numIntervals, 0.0);
    std::fill (&rhythm[0][0], &rhythm[0][0] + numLengthClasses * numLengthClasses, 0.0);
    std::fill (std::begin (classTotals), std::end (classTotals), 0.0);
}

std::string LearnedStyle::saveText() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    std::string out = textTag;
    out += enabled ? " 1 " : " 0 ";
    out += std::to_string (count);
    for (const auto& row : intervals)
        for (double cell : row)
            appendCell (out, cell);
    for (const auto& row : rhythm)
        for (double cell : row)
            appendCell (out, cell);
    return out;
}

struct LearnedStyle::Counts
{
    int64_t count = 0;
    double intervals[numPitchClasses][numIntervals] {};
    double rhythm[numLengthClasses][numLengthClasses] {};
};

bool LearnedStyle::readCounts (const std::string& text, bool& flag, Counts& counts)
{
    Tokens tokens (text);
    std::string_view token;
    int64_t flagValue = 0;
    if (! tokens.next (token) || token != textTag || ! tokens.next (token) || ! parseInteger (token, flagValue))
        return false;
    flag = flagValue != 0;
    bool ok = tokens.next (token) && parseInteger (token, counts.count) && counts.count >= 0;
    for (auto& row : counts.intervals)
        for (double& cell : row)
            ok = ok && tokens.next (token) && parseCell (token, cell);
    for (auto& row : counts.rhythm)
        for (double& cell : row)
            ok = ok && tokens.next (token) && parseCell (token, cell);
    return ok;
}

bool LearnedStyle::addText (const std::string& text)
{
    bool flag = false;
    Counts added;
    if (! readCounts (text, flag, added))
        return false;

    const std::lock_guard<std::mutex> lock (mutex);
    count += added.count;
    for (int r = 0; r < numPitchClasses; ++r)
        for (int c = 0; c < numIntervals; ++c)
            intervals[r][c] += added.intervals[r][c];
    for (int r = 0; r < numLengthClasses; ++r)
        for (int c = 0; c < numLengthClasses; ++c)
            rhythm[r][c] += added.rhythm[r][c];
    recomputeTotalsLocked();
    return true;
}

void LearnedStyle::recomputeTotalsLocked()
{
    for (int pitchClass = 0; pitchClass < numPitchClasses; ++pitchClass)
    {
        double total = 0.0;
        for (double cell : intervals[pitchClass])
            total += cell;
        classTotals[pitchClass] = total;
    }
}

bool LearnedStyle::loadText (const std::string& text)
{
    Tokens tokens (text);
    std::string_view token;
    if (! tokens.next (token) || token != textTag)
        return false;

    const std::lock_guard<std::mutex> lock (mutex);

    int64_t flag = 0;
    if (! tokens.next (token) || ! parseInteger (token, flag))
    {
        resetLocked();
        enabled = false;
        return false;
    }
    enabled = flag != 0;

    // Read into temporaries so that a failure part-way leaves no half table.
    int64_t loadedCount = 0;
    double loadedIntervals[numPitchClasses][numIntervals] {};
    double loadedRhythm[numLengthClasses][numLengthClasses] {};
    bool ok = tokens.next (token) && parseInteger (token, loadedCount) && loadedCount >= 0;
    for (auto& row : loadedIntervals)
        for (double& cell : row)
            ok = ok && tokens.next (token) && parseCell (token, cell);
    for (auto& row : loadedRhythm)
        for (double& cell : row)
            ok = ok && tokens.next (token) && parseCell (token, cell);

    if (! ok)
    {
        resetLocked();
        return false;
    }

    count = loadedCount;
    std::copy (&loadedIntervals[0][0], &loadedIntervals[0][0] + numPitchClasses * numIntervals, &intervals[0][0]);
    std::copy (&loadedRhythm[0][0], &loadedRhythm[0][0] + numLengthClasses * numLengthClasses, &rhythm[0][0]);
    // The text carries no totals: without recomputing them the loaded rows
    // would be divided by stale totals (or read as empty) and do nothing.
    recomputeTotalsLocked();
    return true;
}
