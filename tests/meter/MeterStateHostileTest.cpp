// Saved meter states that a damaged or hostile project hands to the meter:
// each is refused within a second, without a large allocation, and the
// meter's settings stay as they were.

#include "meter/MedidorProcessor.h"
#include "meter/MedidorStateFormat.h"
#include "tests/meter/MeterBlockForTests.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/resource.h>

namespace
{
    std::vector<uint8_t> bytesOf (const juce::MemoryBlock& block)
    {
        const auto* p = static_cast<const uint8_t*> (block.getData());
        return { p, p + block.getSize() };
    }

    std::vector<uint8_t> operator+ (std::vector<uint8_t> a, const std::vector<uint8_t>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    }

    std::vector<uint8_t> text (const char* s)
    {
        return { reinterpret_cast<const uint8_t*> (s), reinterpret_cast<const uint8_t*> (s) + std::strlen (s) + 1 };
    }

    /** The library's compressed integer with four value bytes. */
    std::vector<uint8_t> count (uint32_t n)
    {
        return { 4, static_cast<uint8_t> (n), static_cast<uint8_t> (n >> 8), static_cast<uint8_t> (n >> 16), static_cast<uint8_t> (n >> 24) };
    }

    long peakKilobytes()
    {
        rusage usage {};
        ::getrusage (RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    }

    void setUp (MedidorProcessor& meter)
    {
        meter.setGanancia (-4.5f);
        meter.setParteFija (40);
        meter.setEqActiva (false);
    }

    void expectUnchanged (const MedidorProcessor& meter)
    {
        EXPECT_EQ (meter.getGanancia(), -4.5f);
        EXPECT_EQ (meter.getParteFija(), 40);
        EXPECT_FALSE (meter.getEqActiva());
    }
}

TEST (MeterState, HostileStatesAreRefusedQuicklyAndChangeNothing)
{
    ASSERT_TRUE (meter_test::blockNamed);
    MedidorProcessor source;
    source.setGanancia (3.0f);
    juce::MemoryBlock good;
    source.getStateInformation (good);
    const auto saved = bytesOf (good);

    // One flipped bit: the length byte of the property count (1 -> 4) makes
    // the count take in the first letters of "ganancia": 1,851,877,130.
    auto flipped = saved;
    const size_t countAt = std::strlen ("Medidor") + 1;
    ASSERT_EQ (flipped[countAt], 1);
    flipped[countAt] = 4;

    // A property that is an array claiming 2^31 - 1 elements, 27 bytes.
    const auto hugeArray = text ("Medidor") + std::vector<uint8_t> { 1, 1 } + text ("x")
                         + std::vector<uint8_t> { 1, 13, 7 } + count (0x7fffffff) + std::vector<uint8_t> (7, 0);

    // A tree claiming 2^31 - 1 child trees, padded to 200 bytes.
    auto manyChildren = text ("Medidor") + std::vector<uint8_t> { 0 } + count (0x7fffffff);
    manyChildren.resize (200, 0);

    // A property count of 2^31 - 1 over 200 bytes of one-letter names.
    auto manyProperties = text ("Medidor") + count (0x7fffffff);
    while (manyProperties.size() < 200)
        manyProperties = manyProperties + std::vector<uint8_t> { 'a', 0, 0 };

    // Nested arrays, each claiming 2^31 - 1 elements.
    auto nested = text ("Medidor") + std::vector<uint8_t> { 1, 1 } + text ("x");
    for (int i = 0; i < 20; ++i)
        nested = nested + std::vector<uint8_t> { 4, 0xff, 0xff, 0xff, 0x7f, 7 } + count (0x7fffffff);

    // A good state cut short in the middle of a value.
    const std::vector<uint8_t> cut (saved.begin(), saved.begin() + static_cast<long> (saved.size() / 2));

    // A good state followed by a megabyte: larger than any meter state.
    auto oversized = saved;
    oversized.resize (1024 * 1024, 0);

    struct Case { const char* name; std::vector<uint8_t> bytes; };
    const Case cases[] = { { "flipped count", flipped }, { "huge array", hugeArray }, { "many children", manyChildren },
                           { "many properties", manyProperties }, { "nested arrays", nested }, { "cut short", cut },
                           { "oversized", oversized } };
    EXPECT_EQ (hugeArray.size(), 27u);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MedidorProcessor meter;
        setUp (meter);
        const auto peakBefore = peakKilobytes();
        const auto start = std::chrono::steady_clock::now();
        meter.setStateInformation (c.bytes.data(), static_cast<int> (c.bytes.size()));
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        // Bounds that tell a refusal (tens of milliseconds) from a
        // minute-long loop or a gigabyte allocation, with room for a loaded
        // machine and a sanitizer build.
        EXPECT_LT (seconds, 10.0);
        EXPECT_LT (peakKilobytes() - peakBefore, 100 * 1024);
        expectUnchanged (meter);
    }

    // The good state still reads, and so does one with a child tree and an
    // array property that the meter does not use.
    juce::ValueTree withExtras ("Medidor");
    withExtras.setProperty ("ganancia", 2.5, nullptr);
    juce::Array<juce::var> list { 1, 2, "tres" };
    withExtras.setProperty ("otra", list, nullptr);
    withExtras.setProperty ("parteFija", 12, nullptr);
    withExtras.appendChild (juce::ValueTree ("Hijo"), nullptr);
    juce::MemoryOutputStream extras;
    withExtras.writeToStream (extras);
    MedidorProcessor meter;
    setUp (meter);
    meter.setStateInformation (extras.getData(), static_cast<int> (extras.getDataSize()));
    EXPECT_EQ (meter.getGanancia(), 2.5f);
    EXPECT_EQ (meter.getParteFija(), 12);
    EXPECT_TRUE (meter.getEqActiva());
    meter.setStateInformation (saved.data(), static_cast<int> (saved.size()));
    EXPECT_EQ (meter.getGanancia(), 3.0f);
    EXPECT_EQ (meter.getParteFija(), -1);
}
