#include "sampler/SfzReader.h"
#include "sampler/SfzPaths.h"
#include "sampler/BankLimits.h"

#include "sampler/SfzText.h"

#include <algorithm>
#include <cmath>
#include <string>

// The SFZ parser: headers, opcodes and the region definitions built from them.

namespace fenwald
{
using namespace sfztext;

namespace
{
    const juce::String* find (const SfzOpcodeMap& map, const char* name)
    {
        auto it = map.find (name);
        return it != map.end() ? &it->second : nullptr;
    }

    const juce::String* find (const SfzOpcodeLevels& levels, const char* name)
    {
        return levels.find (name);
    }

    /** A number opcode, or the default when absent; unreadable text reads as
        0 and values that are not finite as the default. */
    template <typename Opcodes>
    double number (const Opcodes& map, const char* name, double fallback)
    {
        const juce::String* text = find (map, name);
        if (text == nullptr)
            return fallback;
        const double value = text->getDoubleValue();
        return std::isfinite (value) ? value : fallback;
    }

    /** (int) of a value, kept inside the range of int first. */
    int32_t toInt (double value) noexcept
    {
        if (! (value == value))
            return 0;
        return (int32_t) juce::jlimit (-2147483647.0, 2147483647.0, value);
    }

    int64_t toInt64 (double value) noexcept
    {
        if (! (value == value))
            return 0;
        return (int64_t) juce::jlimit (-9.0e18, 9.0e18, value);
    }

    /** Attenuation in centibels of an amplitude ratio in percent; 1440 cB
        (silence) at 0 % or below. */
    double centibelsOfPercent (double percent)
    {
        if (percent <= 0.0)
            return 1440.0;
        return -200.0 * std::log10 (percent / 100.0);
    }

    // Largest envelope stage SFZ allows, in seconds.
    constexpr double maxEnvelopeSeconds = 100.0;
    constexpr double minimumRelease = 0.015;

    double envelopeSeconds (const SfzOpcodeLevels& merged, const char* name, double fallback, double minimum)
    {
        return juce::jlimit (minimum, maxEnvelopeSeconds, number (merged, name, fallback));
    }
}

int parseNoteName (const juce::String& text)
{
    const std::string t = lowerAscii (trimmed (toStd (text)));
    if (t.empty())
        return -1;

    auto readInteger = [] (const std::string& s, size_t from, int& result) -> bool
    {
        bool negative = false;
        if (from < s.size() && s[from] == '-')
        {
            negative = true;
            ++from;
        }
        if (from >= s.size() || s[from] < '0' || s[from] > '9')
        {
            result = 0;                               // "-" alone reads as 0
            return true;
        }
        int64_t value = 0;
        while (from < s.size() && s[from] >= '0' && s[from] <= '9')
        {
            value = std::min<int64_t> (value * 10 + (s[from] - '0'), 1000000000);
            ++from;
        }
        result = (int) (negative ? -value : value);
        return true;
    };

    const char first = t[0];
    if ((first >= '0' && first <= '9') || first == '-')
    {
        int value = 0;
        readInteger (t, 0, value);
        return value;
    }
    if (first >= 'a' && first <= 'g')
    {
        static constexpr int bases[] = { 9, 11, 0, 2, 4, 5, 7 };   // a b c d e f g
        int note = bases[first - 'a'];
        size_t i = 1;
        if (i < t.size() && t[i] == '#')      { ++note; ++i; }
        else if (i < t.size() && t[i] == 'b') { --note; ++i; }
        if (i >= t.size() || ! ((t[i] >= '0' && t[i] <= '9') || t[i] == '-'))
            return -1;
        int octave = 0;
        readInteger (t, i, octave);
        octave = juce::jlimit (-100, 100, octave);
        return note + 12 * octave + 12;
    }
    return -1;
}

bool isOpcodeStart (const juce::String& line, int position)
{
    const std::string text = toStd (line);
    return position >= 0 && opcodeStartsAt (text, (size_t) position);
}

const juce::String* SfzOpcodeLevels::find (const juce::String& name) const
{
    for (const SfzOpcodeMap* level : levels)
        if (level != nullptr)
            if (auto it = level->find (name); it != level->end())
                return &it->second;
    return nullptr;
}

void SfzReadReport::addPathOutsideRoot (const juce::String& path)
{
    if (pathsOutsideRootCount++ < sfzMaxReportedPaths)
        pathsOutsideRoot.add (path.substring (0, 200));
}

int readNoteOpcode (const SfzOpcodeLevels& merged, const juce::String& name, int defaultValue, int noteOffset)
{
    const juce::String* value = merged.find (name);
    if (value == nullptr)
        return defaultValue;
    const int note = parseNoteName (*value);
    if (note < 0)
        return defaultValue;
    return note + noteOffset;
}


bool buildSfzRegion (const SfzOpcodeLevels& merged, SfzSamplePaths& paths,
                     int noteOffset, SfzRegionDef& definition, SfzReadReport* report)
{
    if (const juce::String* trigger = find (merged, "trigger"))
    {
        const juce::String t = trigger->trim().toLowerCase();
        if (t == "release" || t == "release_key")
            return false;
    }
    if (number (merged, "seq_position", 1.0) > 1.0 || number (merged, "lorand", 0.0) > 0.0)
        return false;

    const juce::String* sample = find (merged, "sample");
    if (sample == nullptr || sample->isEmpty() || sample->startsWithChar ('*'))
        return false;

    // Inherited paths arrive as the same strings region after region: the
    // path is worked out once and its text shared, never copied per region.
    const juce::String* defaultPath = find (merged, "default_path");
    const auto before = paths.resolutions();
    const auto& resolved = paths.resolve (defaultPath != nullptr ? *defaultPath : juce::String(), *sample);
    if (report != nullptr)
        report->pathsResolved += paths.resolutions() - before;
    if (resolved.outcome == SfzSamplePaths::Outcome::tooLong)
    {
        if (report != nullptr)
            ++report->pathsTooLongCount;
        return false;
    }
    if (resolved.outcome == SfzSamplePaths::Outcome::outside)
    {
        // Samples may not leave the bank's root; the note holds the start
        // of the path as written.
        if (report != nullptr)
            report->addPathOutsideRoot (((defaultPath != nullptr ? defaultPath->substring (0, 200) : juce::String())
                                         + sample->substring (0, 200)).replaceCharacter ('\\', '/'));
        return false;
    }
    definition.samplePath = resolved.path;

    SampleRegion& region = definition.region;
    int lo = readNoteOpcode (merged, "lokey", 0, noteOffset);
    int hi = readNoteOpcode (merged, "hikey", 127, noteOffset);
    int root = readNoteOpcode (merged, "pitch_keycenter", 60, noteOffset);
    if (merged.contains ("key"))
        lo = hi = root = readNoteOpcode (merged, "key", 60, noteOffset);
    lo = juce::jlimit (0, 127, lo);
    hi = juce::jlimit (0, 127, hi);
    const int loVel = juce::jlimit (0, 127, toInt (number (merged, "lovel", 0.0)));
    const int hiVel = juce::jlimit (0, 127, toInt (number (merged, "hivel", 127.0)));
    if (hi < lo || hiVel < loVel)
        return false;

    region.loKey = (uint8_t) lo;
    region.hiKey = (uint8_t) hi;
    region.loVel = (uint8_t) loVel;
    region.hiVel = (uint8_t) hiVel;
    region.rootKey = (uint8_t) juce::jlimit (0, 127, root);

    // Pitch opcodes are kept inside wide musical limits so that a pitch ratio
    // computed from them stays finite.
    region.transpose = juce::jlimit (-127, 127, toInt (number (merged, "transpose", 0.0)));
    region.tune = juce::jlimit (-9600, 9600, toInt (number (merged, "tune", 0.0)));
    region.keytrack = (float) juce::jlimit (-1200.0, 1200.0, number (merged, "pitch_keytrack", 100.0));

    region.attenuation = (float) juce::jlimit (-1440.0, 1440.0,
                                               -10.0 * number (merged, "volume", 0.0)
                                               + centibelsOfPercent (number (merged, "amplitude", 100.0)));
    region.pan = (float) juce::jlimit (-50.0, 50.0, number (merged, "pan", 0.0) * 0.5);

    region.delay = (float) envelopeSeconds (merged, "ampeg_delay", 0.0, 0.0);
    region.attack = (float) envelopeSeconds (merged, "ampeg_attack", 0.0, 0.0);
    region.hold = (float) envelopeSeconds (merged, "ampeg_hold", 0.0, 0.0);
    region.decay = (float) envelopeSeconds (merged, "ampeg_decay", 0.0, 0.0);
    region.release = (float) envelopeSeconds (merged, "ampeg_release", 0.001, minimumRelease);
    region.sustain = (float) centibelsOfPercent (std::min (number (merged, "ampeg_sustain", 100.0), 100.0));

    definition.offset = std::max<int64_t> (0, toInt64 (number (merged, "offset", 0.0)));
    definition.end = toInt64 (number (merged, "end", -1.0));

    const juce::String* mode = find (merged, "loop_mode");
    if (mode == nullptr)
        mode = find (merged, "loopmode");
    definition.loopMode = -1;
    if (mode != nullptr)
    {
        const juce::String m = mode->trim().toLowerCase();
        if (m == "no_loop" || m == "one_shot") definition.loopMode = 0;
        else if (m == "loop_continuous")       definition.loopMode = 1;
        else if (m == "loop_sustain")          definition.loopMode = 3;
    }
    definition.loopStart = toInt64 (number (merged, merged.contains ("loop_start") ? "loop_start" : "loopstart", -1.0));
    definition.loopEnd = toInt64 (number (merged, merged.contains ("loop_end") ? "loop_end" : "loopend", -1.0));
    return true;
}

void flushSfzRegion (SfzParserState& state)
{
    if (! state.regionPending)
        return;
    state.regionPending = false;

    if (state.tooLarge)
        return;
    if (state.output.size() >= (size_t) sfzMaxRegionsPerFile)
    {
        state.tooLarge = true;
        return;
    }

    // A region without a sample of its own or inherited is dropped at once.
    const SfzOpcodeLevels merged { { &state.region, &state.group, &state.master, &state.global, &state.control } };
    if (! merged.contains ("sample"))
        return;

    const int noteOffset = 12 * toInt (number (state.control, "octave_offset", 0.0))
                         + toInt (number (state.control, "note_offset", 0.0));

    if (! state.samplePaths.has_value())
        state.samplePaths.emplace (state.folder, state.bankRoot);
    SfzRegionDef definition;
    if (buildSfzRegion (merged, *state.samplePaths, juce::jlimit (-1000, 1000, noteOffset), definition, state.report))
        state.output.push_back (std::move (definition));
}

void parseSfzText (const juce::String& text, SfzParserState& state)
{
    const std::string all = toStd (text);
    size_t lineStart = 0;
    while (lineStart < all.size() && ! state.tooLarge)
    {
        size_t lineEnd = all.find ('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = all.size();
        const std::string line = all.substr (lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;

        size_t i = 0;
        while (i < line.size())
        {
            const char c = line[i];
            if (isSpace (c))
            {
                ++i;
                continue;
            }
            if (c == '<')
            {
                const size_t close = line.find ('>', i + 1);
                if (close == std::string::npos)
                    break;
                const std::string header = lowerAscii (trimmed (line.substr (i + 1, close - i - 1)));
                i = close + 1;

                flushSfzRegion (state);
                if (header == "control")
                    state.current = &state.control;
                else if (header == "global")
                {
                    state.global.clear(); state.master.clear(); state.group.clear();
                    state.current = &state.global;
                }
                else if (header == "master")
                {
                    state.master.clear(); state.group.clear();
                    state.current = &state.master;
                }
                else if (header == "group")
                {
                    state.group.clear();
                    state.current = &state.group;
                }
                else if (header == "region")
                {
                    state.region.clear();
                    state.regionPending = true;
                    state.current = &state.region;
                }
                else
                    state.current = nullptr;
                continue;
            }

            const size_t nameEnd = nameRunEnd (line, i);
            if (nameEnd > i && nameEnd < line.size() && line[nameEnd] == '=')
            {
                const std::string name = lowerAscii (line.substr (i, nameEnd - i));
                const size_t valueStart = nameEnd + 1;
                size_t valueEnd = valueStart;
                while (valueEnd < line.size() && line[valueEnd] != '<'
                       && ! (isSpace (line[valueEnd]) && opcodeStartsAt (line, valueEnd + 1)))
                    ++valueEnd;
                if (state.current != nullptr)
                    (*state.current)[toJuce (name)] = toJuce (trimmed (line.substr (valueStart, valueEnd - valueStart)));
                i = valueEnd;
                continue;
            }

            // Not an opcode: no later start inside this run of name characters
            // can be one either, since they all end where this one ends.
            i = nameEnd > i ? nameEnd : i + 1;
        }
    }
    flushSfzRegion (state);
}

std::vector<SfzRegionDef> parseSfzFile (const juce::File& sfzFile, const juce::File& bankRoot, SfzReadReport* report)
{
    SfzReadReport ownReport;
    if (report == nullptr)
        report = &ownReport;

    SfzPreprocessState preprocess;
    preprocess.bankRoot = bankRoot;
    preprocess.report = report;
    const juce::String text = preprocessSfz (sfzFile, preprocess, 0);
    if (preprocess.tooLarge)
    {
        report->tooLarge = true;
        return {};
    }

    SfzParserState parser;
    parser.folder = sfzFile.getParentDirectory();
    parser.bankRoot = bankRoot;
    parser.report = report;
    parseSfzText (text, parser);
    if (parser.tooLarge)
    {
        report->tooLarge = true;
        return {};
    }
    return std::move (parser.output);
}

} // namespace fenwald
