#pragma once

// The ways of writing a file through the checked writer, as the program's
// writers use it: one buffer, a copy of another file, and a stream of blocks
// with a seek back (a WAV writer's header written last).

#include "platform/AtomicFile.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace testing_support
{

/** size bytes of a pattern that starts at seed. */
inline juce::MemoryBlock pattern (size_t size, char seed)
{
    juce::MemoryBlock block (size);
    auto* bytes = static_cast<char*> (block.getData());
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (char) (seed + (char) (i % 251));
    return block;
}

inline juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

/** One way of writing a file: the new bytes (for the copy, in source), and the result. */
struct Way
{
    const char* name;
    std::function<juce::Result (const juce::File& target, const juce::MemoryBlock& bytes, const juce::File& source)> write;
};

inline const std::vector<Way>& ways()
{
    static const std::vector<Way> all = {
        { "whole buffer", [] (const juce::File& target, const juce::MemoryBlock& bytes, const juce::File&)
          { return platform::writeFileAtomicallyChecked (target, bytes.getData(), bytes.getSize()); } },
        { "copy", [] (const juce::File& target, const juce::MemoryBlock&, const juce::File& source)
          { return platform::copyFileAtomicallyChecked (source, target); } },
        { "stream with a header written last", [] (const juce::File& target, const juce::MemoryBlock& bytes, const juce::File&)
          {
              platform::AtomicFileOutput out (target);
              const auto* data = static_cast<const char*> (bytes.getData());
              out.write ("0000", 4);
              for (size_t at = 4; at < bytes.getSize(); at += 2048)
                  out.write (data + at, std::min<size_t> (2048, bytes.getSize() - at));
              out.setPosition (0);
              out.write (data, 4);
              return out.commit();
          } },
    };
    return all;
}

} // namespace testing_support
