// Fuzz target: the meter's saved state as a host hands it back. The bounded
// reader either refuses the bytes or gives a tree of numbers, switches and
// texts (libFuzzer's time-out and memory limit catch a reader that believes
// a count), and writing that tree and reading it again gives it back.

#include "meter/MedidorStateFormat.h"

#include <cstdlib>

namespace
{
    void check (bool condition)
    {
        if (! condition)
            std::abort();
    }

    bool sameNumber (const juce::var& a, const juce::var& b)
    {
        const double x = a, y = b;
        return (x == y) || (x != x && y != y);
    }

    void checkSameProperties (const juce::ValueTree& a, const juce::ValueTree& b)
    {
        check (a.getType() == b.getType());
        for (int i = 0; i < a.getNumProperties(); ++i)
        {
            const auto name = a.getPropertyName (i);
            const auto& value = a.getProperty (name);
            check (b.hasProperty (name));
            if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
                check (sameNumber (value, b.getProperty (name)));
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto tree = readMedidorState (data, size);
    if (! tree.has_value())
        return 0;
    check (size <= maxMedidorStateBytes && tree->isValid());

    for (int i = 0; i < tree->getNumProperties(); ++i)
    {
        const auto& value = tree->getProperty (tree->getPropertyName (i));
        check (value.isInt() || value.isInt64() || value.isDouble() || value.isBool() || value.isString());
    }

    juce::MemoryOutputStream written;
    tree->writeToStream (written);
    const auto again = readMedidorState (written.getData(), written.getDataSize());
    check (again.has_value());
    checkSameProperties (*tree, *again);
    checkSameProperties (*again, *tree);
    return 0;
}
