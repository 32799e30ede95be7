#pragma once

#include "sampler/SfzBankData.h"
#include "sampler/SfzPaths.h"

#include <juce_core/juce_core.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fenwald
{

/** Opcode name (lower case) to value, for one header level. */
using SfzOpcodeMap = std::map<juce::String, juce::String>;

/** The opcodes one region sees: its own, then its group's, master's,
    global's and control's, the first level that holds a name giving its
    value. Looked up in place rather than copied into one map per region, so
    a group of many opcodes over many regions costs each region only the
    opcodes it asks for. */
struct SfzOpcodeLevels
{
    /** Region first, control last; null levels are skipped. */
    std::array<const SfzOpcodeMap*, 5> levels {};

    /** The value of an opcode, or null when no level holds it. */
    const juce::String* find (const juce::String& name) const;
    bool contains (const juce::String& name) const { return find (name) != nullptr; }
};

/** What reading one .sfz file met besides its regions. */
struct SfzReadReport
{
    /** The file and its includes passed the text or region limits of
        BankLimits.h: it is refused whole, never read in part. */
    bool tooLarge = false;
    /** Sample and include paths dropped because they leave the bank's root,
        as the file wrote them (at most sfzMaxReportedPaths). */
    juce::StringArray pathsOutsideRoot;
    /** All such paths, listed or not. */
    int pathsOutsideRootCount = 0;
    /** Regions dropped because their sample's full path is longer than a
        file system takes (sfzMaxPathBytes). */
    int pathsTooLongCount = 0;
    /** Sample paths worked out from default_path and sample (each distinct
        pair once): the work done, for the tests. */
    int64_t pathsResolved = 0;

    void addPathOutsideRoot (const juce::String& path);
};

/** The #define table of one .sfz file: names start with "$" followed by
    letters, digits and "_", compared ignoring the case of ASCII letters.
    Held as a tree of name characters, so that a line is scanned once for
    all names, whatever their number. */
class SfzDefines
{
public:
    /** Defines name as value (a later definition replaces an earlier one);
        a name that is not "$" and name characters is ignored. */
    void define (const std::string& name, const std::string& value);

    /** The line with every defined name replaced by its value, the longest
        defined name at each "$" first ($LONGNAME before $LONG); values are not
        scanned again. False, out unfinished, when out would pass maxBytes. */
    bool expand (const std::string& line, std::string& out, size_t maxBytes) const;

    size_t size() const noexcept { return values.size(); }

private:
    struct Node
    {
        int32_t firstChild = -1, nextSibling = -1, value = -1;
        char c = 0;
    };
    std::vector<Node> nodes { Node {} };   // node 0: the "$" every name starts with
    std::vector<std::string> values;
};

/** #define names (matched ignoring case) with their values, and what reading
    one .sfz file and its includes has used so far. */
struct SfzPreprocessState
{
    SfzDefines defines;
    int includesFollowed = 0;
    int64_t textBytesRead = 0;
    /** Folder that includes may not leave. */
    juce::File bankRoot;
    /** Set when the text passed its limits; the result is then empty. */
    SfzReadReport* report = nullptr;
    bool tooLarge = false;
};

/** The parser's state while it reads one preprocessed .sfz text. */
struct SfzParserState
{
    SfzOpcodeMap control, global, master, group, region;
    SfzOpcodeMap* current = nullptr;        // null before the first header and after an unknown one
    bool regionPending = false;
    juce::File folder;                       // the .sfz file's folder: samples are relative to it
    juce::File bankRoot;                     // samples may not leave this folder
    std::vector<SfzRegionDef> output;
    SfzReadReport* report = nullptr;         // where dropped paths are noted; may be null
    bool tooLarge = false;                   // more regions than sfzMaxRegionsPerFile
    /** The file's sample paths, made for folder and bankRoot at the first region. */
    std::optional<SfzSamplePaths> samplePaths;
};

// All of these run on the message thread (inside a bank load) and read no
// sample file.

/** The region definitions of one .sfz file, whose samples must stay inside
    bankRoot. An unreadable or empty file gives none, and so does one past
    the limits of BankLimits.h (report->tooLarge says so). Linear in the
    size of the text and its includes. */
std::vector<SfzRegionDef> parseSfzFile (const juce::File& sfzFile, const juce::File& bankRoot,
                                        SfzReadReport* report = nullptr);

/** The file's text with comments removed, #defines applied and #includes
    expanded; empty at depth sfzMaxIncludeDepth or beyond, or when the limits
    of BankLimits.h are used up. */
juce::String preprocessSfz (const juce::File& file, SfzPreprocessState& state, int depth);

/** Reads headers and opcodes from preprocessed text into the state, flushing
    regions into state.output. */
void parseSfzText (const juce::String& text, SfzParserState& state);

/** Turns a pending region into a definition in state.output, when accepted. */
void flushSfzRegion (SfzParserState& state);

/** Builds a region definition from a region's opcodes, its sample path
    through paths (shared with the other regions naming the same file);
    false when the region is dropped (release trigger, later round-robin
    layer, no sample, a sample outside the bank's root or with a path longer
    than sfzMaxPathBytes, empty key or velocity range). A dropped sample path
    is noted in report when one is given. */
bool buildSfzRegion (const SfzOpcodeLevels& merged, SfzSamplePaths& paths,
                     int noteOffset, SfzRegionDef& definition, SfzReadReport* report = nullptr);

/** A key opcode's note plus noteOffset; the default (without offset) when the
    opcode is absent or does not parse to a note of 0 or more. */
int readNoteOpcode (const SfzOpcodeLevels& merged, const juce::String& name, int defaultValue, int noteOffset);

/** "c4" is 60, "a4" 69, "db3" 49, "c-1" 0; "61" is 61; -1 when unreadable. */
int parseNoteName (const juce::String& text);

/** True when letters, digits or "_" start at position and are followed
    directly by "=". */
bool isOpcodeStart (const juce::String& line, int position);

} // namespace fenwald
