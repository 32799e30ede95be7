// The worst answers a service, a pasted chat or a saved analisis.json can
// bring, each just under the 8 MB cap: the time to read one and the peak
// memory while reading it. Run with a shape name to measure that shape alone
// (the peak is the process's); without one, every shape in its own process.
// With "stop", a stop asked for 20 ms into reading each shape: the time the
// reading takes to notice it and return.
//   reply_bench [nested|arrays|braces|broken|deep|scenes|stop]

#include "BenchSupport.h"

#include "book/AiService.h"
#include "book/Analisis.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <thread>

namespace
{
    constexpr size_t capBytes = 8u << 20;
    const std::string answer = R"({"escenas":[{"desde":1,"hasta":2,"resumen":"fin"}]})";

    std::string repeatTo (const std::string& unit, size_t bytes, const std::string& separator = ",")
    {
        std::string out;
        out.reserve (bytes + unit.size() + 16);
        while (out.size() + unit.size() + answer.size() + 8 < bytes)
            out += unit + separator;
        return out;
    }

    std::string shape (const std::string& name)
    {
        const size_t room = capBytes - answer.size() - 16;
        if (name == "nested")   // nested objects holding arrays, no "escenas"
            return "[" + repeatTo (R"({"a":{"b":[1,2,3,{"c":[4,5,6]}],"d":{"e":[7,8]}}})", room) + "0]" + answer;
        if (name == "arrays")   // one object holding a long array of numbers
            return "{\"a\":[" + repeatTo ("1", room) + "1]}" + answer;
        if (name == "braces")   // many '{' inside strings
            return "[" + repeatTo ("\"{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{\"", room) + "0]" + answer;
        if (name == "broken")   // outer objects that fail near their end
            return repeatTo (R"({"a":[{"b":1},{"c":[2,3]}],"x" "y"})", room, "") + answer;
        if (name == "deep")     // objects nested past the depth limit, again and again
        {
            std::string unit;
            for (int i = 0; i < 70; ++i)
                unit += "{\"a\":";
            unit += "[1]" + std::string (70, '}');
            return repeatTo (unit, room) + answer;
        }
        if (name == "scenes")   // the answer itself: as many scenes as fit
        {
            std::string s = "{\"escenas\":[";
            while (s.size() + 64 < room)
                s += R"({"desde":1,"hasta":2,"resumen":"x","personajes":["Ana"]},)";
            return s + "{\"desde\":2}]}";
        }
        return {};
    }
}

int main (int argc, char** argv)
{
    const char* names[] = { "nested", "arrays", "braces", "broken", "deep", "scenes" };
    if (argc < 2)
    {
        for (const auto* name : names)
        {
            const auto command = std::string ("\"") + argv[0] + "\" " + name;
            if (std::system (command.c_str()) != 0)
                return 1;
        }
        return 0;
    }

    if (std::string (argv[1]) == "stop")
    {
        for (const auto* name : names)
        {
            const auto text = shape (name);
            std::atomic<bool> stop { false };
            double askedAt = 0;
            std::thread asker ([&] { juce::Thread::sleep (20); askedAt = juce::Time::getMillisecondCounterHiRes(); stop = true; });
            const auto analysis = corvel::parseAnalysisReply (text, 2, [&] { return stop.load(); });
            const auto returnedAt = juce::Time::getMillisecondCounterHiRes();
            asker.join();
            std::printf ("%-7s stop while reading: returned %s %.1f ms after the stop\n", name,
                         analysis.ok ? "(already done)" : "", returnedAt - askedAt);
        }
        return 0;
    }

    const auto text = shape (argv[1]);
    if (text.empty())
        return 1;
    const long before = bench::statusKb ("VmHWM");
    const auto started = juce::Time::getMillisecondCounterHiRes();
    auto analysis = corvel::parseAnalysisReply (text, 2);
    if (argc > 2)
    {
        // As a service's whole body: the reply's own reading comes first.
        ia::ServiceSettings settings;
        settings.via = 1;
        const auto reply = ia::parseServiceReply (settings, 200, text);
        analysis.ok = reply.ok || reply.error.isNotEmpty();
    }
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;
    const long peak = bench::statusKb ("VmHWM");
    std::printf ("%-7s %5.2f MB  read %s in %7.1f ms  peak memory %6.1f MB (%.1f MB above the text)\n",
                 argv[1], text.size() / 1048576.0, analysis.ok ? "ok" : "failed", elapsed,
                 peak / 1024.0, (peak - before) / 1024.0);
    return 0;
}
