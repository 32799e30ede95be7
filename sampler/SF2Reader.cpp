#include "sampler/BankLimits.h"
#include "sampler/SF2File.h"
#include "sampler/Sf2Chunks.h"

#include "platform/FileKind.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace fenwald
{
namespace
{
    // Record sizes of the "pdta" sub-chunks, in bytes.
    constexpr size_t presetHeaderBytes = 38;
    constexpr size_t instrumentHeaderBytes = 22;
    constexpr size_t sampleHeaderBytes = 46;
    constexpr size_t bagBytes = 4;
    constexpr size_t generatorBytes = 4;

    // Generator numbers used here.
    enum Generator : int
    {
        startAddrsOffset = 0, endAddrsOffset = 1, startloopAddrsOffset = 2, endloopAddrsOffset = 3,
        startAddrsCoarseOffset = 4, endAddrsCoarseOffset = 12, pan = 17,
        delayVolEnv = 33, attackVolEnv = 34, holdVolEnv = 35, decayVolEnv = 36, sustainVolEnv = 37, releaseVolEnv = 38,
        instrument = 41, keyRange = 43, velRange = 44, startloopAddrsCoarseOffset = 45,
        initialAttenuation = 48, endloopAddrsCoarseOffset = 50, coarseTune = 51, fineTune = 52,
        sampleID = 53, sampleModes = 54, scaleTuning = 56, exclusiveClass = 57, overridingRootKey = 58,
        generatorCount = 60
    };

    // Sample header type bits: Ogg Vorbis data (SoundFont 3) and samples held
    // in a sound card's ROM rather than in the file.
    constexpr uint16_t sampleTypeCompressed = 0x0010;
    constexpr uint16_t sampleTypeRom = 0x8000;

    // The SoundFont default of -12000 timecents for envelope times, 2^-10 s.
    constexpr int defaultEnvelopeTimecents = -12000;
    // Upper limits of the SoundFont 2.04 generator ranges: a larger stated time
    // would hold a voice for days.
    constexpr int maxDelayHoldTimecents = 5000;      // about 18 s
    constexpr int maxEnvelopeTimecents = 8000;       // about 101 s
    constexpr int maxAttenuationCentibels = 1440;
    constexpr float minimumRelease = 0.015f;         // seconds: shorter releases click

    uint16_t readU16 (const uint8_t* p) noexcept { return (uint16_t) (p[0] | (p[1] << 8)); }
    int16_t readS16 (const uint8_t* p) noexcept  { return (int16_t) readU16 (p); }
    uint32_t readU32 (const uint8_t* p) noexcept
    {
        return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24);
    }

    /** Reads a file into one block allocated at its full size: growing the
        block while reading (as File::loadFileAsData does) takes over a second
        for a 140 MB bank. */
    bool readWholeFile (const juce::File& file, juce::MemoryBlock& image)
    {
        // Only a regular file: opening a pipe or a device could block forever.
        if (platform::fileKind (file) != platform::FileKind::regularFile)
            return false;
        juce::FileInputStream in (file);
        if (! in.openedOk())
            return false;
        const int64_t length = in.getTotalLength();
        if (length < 0)
            return false;
        image.setSize ((size_t) length, false);
        constexpr int64_t pieceBytes = 64 * 1024 * 1024;    // one read call takes an int
        for (int64_t done = 0; done < length;)
        {
            const int piece = (int) std::min (pieceBytes, length - done);
            if (in.read (static_cast<char*> (image.getData()) + done, piece) != piece)
                return false;
            done += piece;
        }
        return true;
    }

    /** A zone's generators by number, with a mask of those it sets. */
    struct GeneratorTable
    {
        std::array<int16_t, generatorCount> value {};
        uint64_t setMask = 0;

        bool has (int n) const noexcept          { return (setMask >> n) & 1u; }
        int get (int n) const noexcept           { return value[(size_t) n]; }
        void set (int n, int16_t v) noexcept     { value[(size_t) n] = v; setMask |= uint64_t (1) << n; }
    };

    struct Range { int lo = 0, hi = 127; };

    /** A range generator: low byte = low end, high byte = high end; swapped
        when reversed and limited to 0..127. */
    Range rangeFrom (const GeneratorTable& table, int n, Range fallback) noexcept
    {
        if (! table.has (n))
            return fallback;
        const auto raw = (uint16_t) table.get (n);
        int lo = raw & 0xFF, hi = raw >> 8;
        if (lo > hi)
            std::swap (lo, hi);
        return { std::min (lo, 127), std::min (hi, 127) };
    }

    Range intersect (Range a, Range b) noexcept { return { std::max (a.lo, b.lo), std::min (a.hi, b.hi) }; }

    /** Preset names are up to 20 bytes, to the first zero byte; names that are
        not UTF-8 (older banks write Latin-1) are read as Latin-1. */
    juce::String readName (const uint8_t* p)
    {
        size_t length = 0;
        while (length < 20 && p[length] != 0)
            ++length;
        const auto* text = reinterpret_cast<const char*> (p);
        if (juce::CharPointer_UTF8::isValidString (text, (int) length))
            return juce::String::fromUTF8 (text, (int) length);
        juce::String latin;
        for (size_t i = 0; i < length; ++i)
            latin += (juce::juce_wchar) p[i];
        return latin;
    }

    /** The SoundFont 2 file image with its record counts, and the checks every
        index into it goes through. */
    class Sf2Parser
    {
    public:
        Sf2Parser (const Sf2Chunks& c) : chunks (c)
        {
            presetCount = chunks.phdr.size / presetHeaderBytes;
            instrumentCount = chunks.inst.size / instrumentHeaderBytes;
            sampleCount = chunks.shdr.size / sampleHeaderBytes;
            presetBagCount = chunks.pbag.size / bagBytes;
            presetGenCount = chunks.pgen.size / generatorBytes;
            instBagCount = chunks.ibag.size / bagBytes;
            instGenCount = chunks.igen.size / generatorBytes;
            smplFrames = chunks.smpl.size / 2;
        }

        bool headerCountsValid() const noexcept
        {
            return presetCount > 1 && instrumentCount > 1 && sampleCount > 1;
        }

        bool bagIndicesValid() const noexcept
        {
            for (size_t b = 0; b < presetBagCount; ++b)
                if (presetBagGen (b) > presetGenCount)
                    return false;
            for (size_t b = 0; b < instBagCount; ++b)
                if (instBagGen (b) > instGenCount)
                    return false;
            return true;
        }

        /** Builds the regions of preset header i; false with error set when
            the bank must be refused. */
        bool buildPreset (size_t i, RegionList& regions, SamplerStatus& error);

        /** Bag range of preset header i; false when it is out of range or reversed. */
        bool presetBagRange (size_t i, size_t& first, size_t& end) const noexcept
        {
            first = readU16 (chunks.phdr.data + i * presetHeaderBytes + 24);
            end = readU16 (chunks.phdr.data + (i + 1) * presetHeaderBytes + 24);
            return first <= presetBagCount && end <= presetBagCount && first <= end;
        }

        size_t presetCount = 0, instrumentCount = 0, sampleCount = 0;
        size_t presetBagCount = 0, presetGenCount = 0, instBagCount = 0, instGenCount = 0;
        size_t smplFrames = 0;
        size_t zoneVisits = 0;
        size_t regionTotal = 0;

        const Sf2Chunks& chunks;

    private:
        size_t presetBagGen (size_t b) const noexcept { return readU16 (chunks.pbag.data + b * bagBytes); }
        size_t instBagGen (size_t b) const noexcept   { return readU16 (chunks.ibag.data + b * bagBytes); }

        /** Reads the generators of one bag; false when the bag has no next bag
            to end it or its generator range is reversed or out of range. */
        static bool readZone (const Sf2Chunk& bags, size_t bagCount, const Sf2Chunk& gens, size_t genCount,
                              size_t bag, GeneratorTable& table) noexcept
        {
            if (bag + 1 >= bagCount)
                return false;
            const size_t first = readU16 (bags.data + bag * bagBytes);
            const size_t end = readU16 (bags.data + (bag + 1) * bagBytes);
            if (first > end || end > genCount)
                return false;
            table = {};
            for (size_t g = first; g < end; ++g)
            {
                const uint8_t* record = gens.data + g * generatorBytes;
                const int op = readU16 (record);
                if (op < generatorCount)
                    table.set (op, readS16 (record + 2));       // a later duplicate replaces an earlier one
            }
            return true;
        }

        bool addInstrumentRegions (const GeneratorTable& presetZone, const GeneratorTable* presetGlobal,
                                   RegionList& regions, SamplerStatus& error);

        bool makeRegion (const GeneratorTable& zone, const GeneratorTable* instGlobal,
                         const GeneratorTable& presetZone, const GeneratorTable* presetGlobal,
                         SampleRegion& region, SamplerStatus& error) const;
    };

    bool Sf2Parser::buildPreset (size_t i, RegionList& regions, SamplerStatus& error)
    {
        size_t first = 0, end = 0;
        presetBagRange (i, first, end);

        GeneratorTable global;
        bool hasGlobal = false;
        for (size_t b = first; b < end; ++b)
        {
            GeneratorTable zone;
            if (! readZone (chunks.pbag, presetBagCount, chunks.pgen, presetGenCount, b, zone))
                continue;
            if (zone.has (instrument))
            {
                if (! addInstrumentRegions (zone, hasGlobal ? &global : nullptr, regions, error))
                    return false;
            }
            else if (b == first)
            {
                // Only a preset's first zone may be global; a later zone
                // without an instrument is ignored.
                global = zone;
                hasGlobal = true;
            }
        }
        return true;
    }

    bool Sf2Parser::addInstrumentRegions (const GeneratorTable& presetZone, const GeneratorTable* presetGlobal,
                                          RegionList& regions, SamplerStatus& error)
    {
        const size_t inst = (uint16_t) presetZone.get (instrument);
        if (inst + 1 >= instrumentCount)
            return true;                           // the terminal record or beyond: skipped

        const uint8_t* header = chunks.inst.data + inst * instrumentHeaderBytes;
        const size_t first = readU16 (header + 20);
        const size_t end = readU16 (header + instrumentHeaderBytes + 20);
        if (first > instBagCount || end > instBagCount || first > end)
            return true;                           // an instrument without usable bags is empty

        GeneratorTable global;
        bool hasGlobal = false;
        for (size_t t = first; t < end; ++t)
        {
            if (++zoneVisits > sf2MaxZoneVisits)
            {
                error = SamplerStatus().text ("SoundFont invalido: indices de zona corruptos.");
                return false;
            }

            GeneratorTable zone;
            if (! readZone (chunks.ibag, instBagCount, chunks.igen, instGenCount, t, zone))
                continue;

            if (! zone.has (sampleID))
            {
                if (t == first)
                {
                    global = zone;
                    hasGlobal = true;
                }
                continue;
            }

            SampleRegion region;
            if (! makeRegion (zone, hasGlobal ? &global : nullptr, presetZone, presetGlobal, region, error))
            {
                if (! error.isEmpty())
                    return false;
                continue;
            }

            if (++regionTotal > sf2MaxRegions)
            {
                error = SamplerStatus().text ("SoundFont invalido: indices de zona corruptos.");
                return false;
            }
            regions.push_back (region);
        }
        return true;
    }

    /** Fills a region from an instrument zone, its instrument's global zone,
        the preset zone that uses the instrument and the preset's global zone,
        after SoundFont 2.04: an instrument generator comes from the zone, else
        the instrument's global zone, else its default; a preset generator
        (zone, else preset global zone) is added to it; preset key and
        velocity ranges narrow the instrument zone's. False without a message
        when the zone plays nothing; false with a message when the bank must
        be refused. */
    bool Sf2Parser::makeRegion (const GeneratorTable& zone, const GeneratorTable* instGlobal,
                                const GeneratorTable& presetZone, const GeneratorTable* presetGlobal,
                                SampleRegion& region, SamplerStatus& error) const
    {
        auto inst = [&] (int n, int fallback) -> int
        {
            if (zone.has (n))                                 return zone.get (n);
            if (instGlobal != nullptr && instGlobal->has (n)) return instGlobal->get (n);
            return fallback;
        };
        auto instSet = [&] (int n) { return zone.has (n) || (instGlobal != nullptr && instGlobal->has (n)); };
        auto preset = [&] (int n) -> int
        {
            if (presetZone.has (n))                               return presetZone.get (n);
            if (presetGlobal != nullptr && presetGlobal->has (n)) return presetGlobal->get (n);
            return 0;
        };
        auto presetSet = [&] (int n) { return presetZone.has (n) || (presetGlobal != nullptr && presetGlobal->has (n)); };

        const size_t s = (uint16_t) zone.get (sampleID);
        if (s + 1 >= sampleCount)
            return false;
        const uint8_t* header = chunks.shdr.data + s * sampleHeaderBytes;

        const uint16_t type = readU16 (header + 44);
        if (type & sampleTypeCompressed)
        {
            error = SamplerStatus().text ("SoundFont no admitido: muestras comprimidas (SF3).");
            return false;
        }
        if (type & sampleTypeRom)
        {
            error = SamplerStatus().text ("SoundFont no admitido: muestras en ROM.");
            return false;
        }

        // Ranges: the instrument zone's (else its global zone's), narrowed by the preset zone's.
        const Range instKeys = rangeFrom (zone, keyRange, instGlobal != nullptr ? rangeFrom (*instGlobal, keyRange, {}) : Range {});
        const Range instVels = rangeFrom (zone, velRange, instGlobal != nullptr ? rangeFrom (*instGlobal, velRange, {}) : Range {});
        const Range keys = intersect (instKeys, rangeFrom (presetZone, keyRange, {}));
        const Range vels = intersect (instVels, rangeFrom (presetZone, velRange, {}));
        if (keys.lo > keys.hi || vels.lo > vels.hi)
            return false;

        // Sample addresses, in frames of the smpl chunk.
        const int64_t start = readU32 (header + 20), end = readU32 (header + 24);
        const int64_t startLoop = readU32 (header + 28), endLoop = readU32 (header + 32);
        const int64_t first = start + inst (startAddrsOffset, 0) + (int64_t) inst (startAddrsCoarseOffset, 0) * 32768;
        const int64_t last = end + inst (endAddrsOffset, 0) + (int64_t) inst (endAddrsCoarseOffset, 0) * 32768;
        if (last <= first || first < 0 || last > (int64_t) smplFrames)
            return false;

        region.loKey = (uint8_t) keys.lo;  region.hiKey = (uint8_t) keys.hi;
        region.loVel = (uint8_t) vels.lo;  region.hiVel = (uint8_t) vels.hi;
        region.data = reinterpret_cast<const int16_t*> (chunks.smpl.data) + first;
        region.length = (int32_t) (last - first);

        const int64_t loopStart = std::max<int64_t> (0, startLoop + inst (startloopAddrsOffset, 0)
                                                          + (int64_t) inst (startloopAddrsCoarseOffset, 0) * 32768 - first);
        const int64_t loopEnd = std::min<int64_t> (region.length, endLoop + inst (endloopAddrsOffset, 0)
                                                                   + (int64_t) inst (endloopAddrsCoarseOffset, 0) * 32768 - first);
        if (loopStart < loopEnd)
        {
            region.loopStart = (int32_t) loopStart;
            region.loopEnd = (int32_t) loopEnd;
        }

        const uint32_t rate = readU32 (header + 36);
        region.sampleRate = rate < 100 ? 44100.0 : (double) rate;

        // Root key: the zone's overriding root key, else the sample's original
        // pitch; 255 (and any value above 127) marks an unpitched sample, played at 60.
        const int originalPitch = header[40];
        int root = originalPitch > 127 ? 60 : originalPitch;
        if (instSet (overridingRootKey) && inst (overridingRootKey, -1) >= 0)
            root = inst (overridingRootKey, -1);
        region.rootKey = (uint8_t) juce::jlimit (0, 127, root);
        region.pitchCorrection = (int8_t) header[41];

        region.transpose = inst (coarseTune, 0) + preset (coarseTune);
        region.tune = inst (fineTune, 0) + preset (fineTune);
        region.attenuation = (float) juce::jlimit (0, maxAttenuationCentibels, inst (initialAttenuation, 0) + preset (initialAttenuation));
        region.pan = (float) juce::jlimit (-500, 500, inst (pan, 0) + preset (pan)) / 10.0f;
        region.keytrack = (float) (inst (scaleTuning, 100) + preset (scaleTuning));
        region.loopMode = (uint8_t) (inst (sampleModes, 0) & 3);
        region.exclusiveGroup = inst (exclusiveClass, 0);

        auto envelopeTime = [&] (int n, int maxTimecents) -> float
        {
            if (! instSet (n) && ! presetSet (n))
                return timecentsToSeconds ((int16_t) defaultEnvelopeTimecents);
            const int timecents = inst (n, defaultEnvelopeTimecents) + preset (n);
            if (timecents <= -32768)
                return 0.0f;
            return timecentsToSeconds ((int16_t) std::min (timecents, maxTimecents));
        };
        region.delay = envelopeTime (delayVolEnv, maxDelayHoldTimecents);
        region.attack = envelopeTime (attackVolEnv, maxEnvelopeTimecents);
        region.hold = envelopeTime (holdVolEnv, maxDelayHoldTimecents);
        region.decay = envelopeTime (decayVolEnv, maxEnvelopeTimecents);
        region.release = std::max (minimumRelease, envelopeTime (releaseVolEnv, maxEnvelopeTimecents));
        region.sustain = (float) juce::jlimit (0, maxAttenuationCentibels, inst (sustainVolEnv, 0) + preset (sustainVolEnv));
        return true;
    }
}

bool SF2File::loadSf2 (const juce::File& file, SamplerStatus& error)
{
    error = {};
    juce::MemoryBlock image;
    if (! readWholeFile (file, image))
    {
        error = SamplerStatus().text ("No se pudo leer el archivo.");
        return false;
    }
    return loadSf2Data (std::move (image), file, error);
}

bool SF2File::loadSf2Data (juce::MemoryBlock image, const juce::File& bankPath, juce::String& errorMessage)
{
    SamplerStatus error;
    const bool loaded = loadSf2Data (std::move (image), bankPath, error);
    errorMessage = error.toDisplay();
    return loaded;
}

bool SF2File::loadSf2Data (juce::MemoryBlock image, const juce::File& bankPath, SamplerStatus& error)
{
    error = {};
    presets.clear();
    presetRegions.clear();
    fileData.reset();

    const auto* bytes = static_cast<const uint8_t*> (image.getData());
    const size_t size = image.getSize();
    if (size < 16 || std::memcmp (bytes, "RIFF", 4) != 0 || std::memcmp (bytes + 8, "sfbk", 4) != 0)
    {
        error = SamplerStatus().text ("El archivo no es un SoundFont valido (.sf2).");
        return false;
    }

    const Sf2Chunks chunks = findSf2Chunks (bytes, size);
    if (! chunks.complete())
    {
        error = SamplerStatus().text ("SoundFont incompleto: faltan chunks obligatorios.");
        return false;
    }

    Sf2Parser parser (chunks);
    if (! parser.headerCountsValid())
    {
        error = SamplerStatus().text ("SoundFont invalido: registros de cabecera corruptos.");
        return false;
    }
    if (! parser.bagIndicesValid())
    {
        error = SamplerStatus().text ("SoundFont invalido: indices de zona corruptos.");
        return false;
    }

    std::vector<PresetInfo> newPresets;
    std::vector<RegionList> newRegions;
    for (size_t i = 0; i + 1 < parser.presetCount; ++i)
    {
        size_t first = 0, end = 0;
        if (! parser.presetBagRange (i, first, end))
            continue;                                    // dropped silently

        const uint8_t* header = chunks.phdr.data + i * presetHeaderBytes;
        newPresets.push_back ({ readName (header), readU16 (header + 22), readU16 (header + 20) });
        RegionList regions;
        if (! parser.buildPreset (i, regions, error))
            return false;
        newRegions.push_back (std::move (regions));
    }

    if (newPresets.empty())
    {
        error = SamplerStatus().text ("El SoundFont no contiene presets.");
        return false;
    }

    // Regions point into the image: moving the block keeps its heap buffer.
    fileData.swapWith (image);
    presets = std::move (newPresets);
    presetRegions = std::move (newRegions);
    path = bankPath;
    return true;
}

} // namespace fenwald
