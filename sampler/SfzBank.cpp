#include "sampler/BankLimits.h"
#include "sampler/SF2File.h"
#include "sampler/SfzFolder.h"
#include "sampler/SfzPaths.h"
#include "sampler/SfzReader.h"

#include "platform/FileKind.h"

#include <algorithm>
#include <cmath>

namespace fenwald
{
namespace
{
    // Frames read from a sample file per pass while it is folded to mono.
    constexpr int decodeBlockFrames = 65536;
    // Decoded 16-bit mono bytes allowed per byte of sample file: above what
    // compressed formats reach (low-rate Ogg Vorbis about 25), far below what a
    // file that merely claims a huge length would make us allocate.
    constexpr int64_t maxDecodedBytesPerFileByte = 64;
    constexpr int64_t decodedBytesAllowance = 1 << 20;
    // Sample rates outside this range are not a real file's.
    constexpr double minSampleRate = 100.0;
    constexpr double maxSampleRate = 1.0e7;

    int16_t toFrame (float value) noexcept
    {
        const double scaled = (double) value * 32767.0;
        if (! (scaled == scaled))
            return 0;
        // Nearest integer, halves to even (the default rounding mode).
        return (int16_t) std::lrint (juce::jlimit (-32768.0, 32767.0, scaled));
    }

    /** Relative path of a .sfz file under the bank's root, "/" separated. */
    juce::String relativeName (const juce::File& file, const juce::File& root)
    {
        return file.getRelativePathFrom (root).replaceCharacter ('\\', '/');
    }
}

bool SF2File::loadSfz (const juce::File& fileOrFolder, SamplerStatus& error)
{
    error = {};

    // Presets are named from root; samples and includes may reach anything
    // under sampleRoot. A folder bank is its own root. An .sfz file chosen
    // alone reaches two levels up, as the usual library layout needs: its
    // programs in one folder ("Programs/pizz.sfz") and their samples in a
    // sibling one ("..\Samples\pizz\a0.wav").
    juce::File root, sampleRoot;
    juce::Array<juce::File> files;
    if (fileOrFolder.isDirectory())
    {
        root = sampleRoot = fileOrFolder;
        findBankSfzFiles (fileOrFolder, files);
    }
    else
    {
        root = fileOrFolder.getParentDirectory();
        sampleRoot = root.getParentDirectory();
        files.add (fileOrFolder);
    }

    std::vector<std::pair<juce::String, juce::File>> named;
    for (const auto& f : files)
        named.emplace_back (relativeName (f, root), f);
    // Character by character, case-sensitive.
    std::stable_sort (named.begin(), named.end(),
                      [] (const auto& a, const auto& b) { return a.first.compare (b.first) < 0; });

    presets.clear();
    presetRegions.clear();
    pathsOutsideRoot.clear();
    pathsOutsideRootCount = 0;
    refusedFiles.clear();
    filesWithLongPaths.clear();
    auto data = std::make_unique<SfzBankData>();

    for (const auto& [name, file] : named)
    {
        SfzReadReport report;
        auto definitions = parseSfzFile (file, sampleRoot, &report);
        for (const auto& outside : report.pathsOutsideRoot)
            if (pathsOutsideRoot.size() < sfzMaxReportedPaths)
                pathsOutsideRoot.add (outside);
        pathsOutsideRootCount += report.pathsOutsideRootCount;
        if (report.tooLarge)
            refusedFiles.add (name);
        else if (report.pathsTooLongCount > 0)
            filesWithLongPaths.add (name);
        if (definitions.empty())
            continue;
        const auto k = (int32_t) presets.size();
        const int dot = name.lastIndexOfChar ('.');
        presets.push_back ({ dot >= 0 ? name.substring (0, dot) : name, k / 128, k % 128 });
        data->definitions.push_back (std::move (definitions));
    }

    if (presets.empty())
    {
        if (! refusedFiles.isEmpty())
            error = SamplerStatus().text ("El banco SFZ pasa de 8 MB de texto o de 131072 regiones por archivo y no se lee: ")
                        .literal (refusedFiles.joinIntoString (", "));
        else if (! filesWithLongPaths.isEmpty())
            error = SamplerStatus().text ("El banco SFZ nombra muestras con rutas de más de 4096 bytes, más de lo que admite un sistema de archivos: ")
                        .literal (filesWithLongPaths.joinIntoString (", "));
        else
            error = SamplerStatus().text ("El banco SFZ no tiene ninguna region que se pueda tocar.");
        return false;
    }

    data->sampleRoot = sampleRoot;
    data->resetLoaded (presets.size());
    sfz = std::move (data);
    path = fileOrFolder;
    return true;
}

bool SF2File::loadPreset (int presetIndex)
{
    if (sfz == nullptr)
        return presetIndex >= 0 && (size_t) presetIndex < presetRegions.size();

    if (presetIndex < 0 || (size_t) presetIndex >= presets.size() || (size_t) presetIndex >= sfz->loadedCount)
        return false;

    auto& slot = sfz->loaded[(size_t) presetIndex];
    if (slot.load (std::memory_order_acquire) != nullptr)
        return true;

    const std::lock_guard<std::mutex> guard (sfz->mutex);
    if (slot.load (std::memory_order_acquire) != nullptr)
        return true;

    auto list = std::make_unique<RegionList>();
    for (const SfzRegionDef& def : sfz->definitions[(size_t) presetIndex])
    {
        const SampleData* sample = sfz->getSample (def.samplePath);
        if (sample == nullptr || sample->frames.empty())
            continue;

        const auto frameCount = (int64_t) sample->frames.size();
        const int64_t last = frameCount - 1;
        const int64_t first = juce::jlimit<int64_t> (0, last, def.offset);
        const int64_t end = def.end < 0 ? last : (def.end < first ? first : std::min (def.end, last));

        SampleRegion region = def.region;
        region.data = sample->frames.data() + first;
        region.length = (int32_t) (end - first + 1);
        region.sampleRate = sample->sampleRate;
        region.loopStart = region.loopEnd = 0;
        region.loopMode = 0;

        const int64_t ls = def.loopStart >= 0 ? def.loopStart : sample->loopStart;
        const int64_t le = def.loopEnd >= 0 ? def.loopEnd : sample->loopEnd;
        int mode = def.loopMode;
        if (mode < 0)
            mode = (sample->loopStart >= 0 && sample->loopStart < sample->loopEnd) ? 1 : 0;
        if (mode != 0)
        {
            const int64_t start = ls - first;
            const int64_t endExclusive = le - first + 1;
            if (start >= 0 && start + 1 < endExclusive && endExclusive <= region.length)
            {
                region.loopStart = (int32_t) start;
                region.loopEnd = (int32_t) endExclusive;
                region.loopMode = (uint8_t) mode;
            }
        }
        list->push_back (region);
    }

    const RegionList* published = list.get();
    sfz->ownedLists.push_back (std::move (list));
    slot.store (published, std::memory_order_release);
    return true;
}

const SampleData* SfzBankData::getSample (const juce::String& fullPath)
{
    if (auto cached = sampleCache.find (fullPath); cached != sampleCache.end())
        return cached->second.get();

    std::unique_ptr<SampleData> result;
    const auto file = resolveSample (fullPath);
    // Only a regular file: a pipe or a device named as a sample could block the reader forever.
    const bool regular = platform::fileKind (file) == platform::FileKind::regularFile;
    std::unique_ptr<juce::AudioFormatReader> reader (regular ? formats.createReaderFor (file) : nullptr);

    if (reader != nullptr && reader->lengthInSamples >= 1 && reader->lengthInSamples <= sfzMaxSampleFrames
        && reader->lengthInSamples * 2 <= file.getSize() * maxDecodedBytesPerFileByte + decodedBytesAllowance)
    {
        const int channels = reader->numChannels == 0 ? 1 : (int) std::min<unsigned int> (reader->numChannels, 2);
        const auto length = (int64_t) reader->lengthInSamples;

        result = std::make_unique<SampleData>();
        result->frames.resize ((size_t) length);
        juce::AudioBuffer<float> block (channels, decodeBlockFrames);
        for (int64_t done = 0; done < length;)
        {
            const int count = (int) std::min<int64_t> (decodeBlockFrames, length - done);
            block.clear();
            reader->read (block.getArrayOfWritePointers(), channels, done, count);
            const float* left = block.getReadPointer (0);
            const float* right = block.getReadPointer (channels - 1);
            for (int i = 0; i < count; ++i)
                result->frames[(size_t) (done + i)] = toFrame (channels == 2 ? (left[i] + right[i]) * 0.5f : left[i]);
            done += count;
        }

        const double rate = reader->sampleRate;
        result->sampleRate = (rate > minSampleRate && rate < maxSampleRate) ? rate : 44100.0;

        const auto& meta = reader->metadataValues;
        if (meta.getValue ("NumSampleLoops", "0").getIntValue() > 0)
        {
            result->loopStart = meta.getValue ("Loop0Start", "-1").getLargeIntValue();
            result->loopEnd = meta.getValue ("Loop0End", "-1").getLargeIntValue();
        }
    }

    const SampleData* stored = result.get();
    sampleCache[fullPath] = std::move (result);
    return stored;
}

juce::File SfzBankData::resolveSample (const juce::String& fullPath)
{
    const auto file = juce::File::createFileWithoutCheckingPath (fullPath);
    if (platform::fileKind (file) != platform::FileKind::missing)
        return file;
    return sfzFileIgnoringCase (file, sampleRoot, folderListings);
}

bool SfzBankData::sampleSounds (const juce::String& fullPath, bool& readable)
{
    readable = false;
    if (auto cached = sampleCache.find (fullPath); cached != sampleCache.end())
    {
        const auto* sample = cached->second.get();
        readable = sample != nullptr;
        return sample != nullptr && std::any_of (sample->frames.begin(), sample->frames.end(), [] (int16_t f) { return f != 0; });
    }

    const auto file = resolveSample (fullPath);
    const bool regular = platform::fileKind (file) == platform::FileKind::regularFile;
    std::unique_ptr<juce::AudioFormatReader> reader (regular ? formats.createReaderFor (file) : nullptr);
    if (reader == nullptr || reader->lengthInSamples < 1)
        return false;
    readable = true;

    const int channels = reader->numChannels == 0 ? 1 : (int) std::min<unsigned int> (reader->numChannels, 2);
    juce::AudioBuffer<float> block (channels, decodeBlockFrames);
    const auto length = std::min<int64_t> (reader->lengthInSamples, sfzMaxSampleFrames);
    for (int64_t done = 0; done < length;)
    {
        const int count = (int) std::min<int64_t> (decodeBlockFrames, length - done);
        block.clear();
        reader->read (block.getArrayOfWritePointers(), channels, done, count);
        // A frame that would decode to a 16-bit value other than zero.
        for (int c = 0; c < channels; ++c)
            if (block.getMagnitude (c, 0, count) * 32767.0f >= 0.5f)
                return true;
        done += count;
    }
    return false;
}

} // namespace fenwald
