#pragma once

#include <cstddef>
#include <cstdint>

namespace fenwald
{

// Limits on what a bank file may make the readers do. A bank comes from
// outside, so every count and size it states is checked against these.

/** Regions one SoundFont 2 bank may build: far above any real bank (large
    orchestral banks have tens of thousands), low enough that a file whose
    presets all reuse one huge instrument cannot exhaust memory. */
constexpr size_t sf2MaxRegions = size_t (1) << 20;
/** Instrument zones the SoundFont 2 reader may visit, kept or not. */
constexpr size_t sf2MaxZoneVisits = size_t (1) << 24;

/** #include nesting at which an .sfz file's includes stop being followed. */
constexpr int sfzMaxIncludeDepth = 9;
/** #include lines followed while reading one .sfz file, all levels together;
    a file that includes itself in a loop stops here. */
constexpr int sfzMaxIncludes = 256;
/** Bytes of .sfz text read for one .sfz file, its includes counted in, and
    bytes of text its #defines and #includes may expand it to. Real programs,
    even generated ones, are well under a megabyte; a file that includes
    itself or multiplies itself through its defines past this is refused
    whole, within a second, rather than read in part. */
constexpr int64_t sfzMaxTextBytes = 8 * 1024 * 1024;
/** Regions one .sfz file (its includes counted in) may define; past this it
    is refused whole. Large orchestral programs have a few thousand. */
constexpr int sfzMaxRegionsPerFile = 131072;
/** Paths outside the bank's root a load names in its warning; the rest are
    only counted. */
constexpr int sfzMaxReportedPaths = 8;
/** Sub-folder levels below a folder bank's top searched for .sfz files. */
constexpr int sfzMaxFolderDepth = 3;
/** Directory entries a folder bank's walk may visit: a real SFZ library has
    a few thousand files within that depth; the root or a home folder has far
    more and is refused at once rather than walked. */
constexpr int64_t sfzMaxFolderEntries = 20000;

/** Longest full path of a sample file, in bytes: what Linux file systems
    take (PATH_MAX). A longer one names no file that can be opened, and
    working it out for every region that inherits it once took minutes. */
constexpr size_t sfzMaxPathBytes = 4096;

/** Frames a decoded SFZ sample file may hold (int32 frame offsets). */
constexpr int64_t sfzMaxSampleFrames = 2147483646;

} // namespace fenwald
