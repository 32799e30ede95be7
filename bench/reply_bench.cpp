// The worst answers a service, a pasted chat or a saved analisis.json can
// bring, each just under the 8 MB cap: the time to read one and the peak
// memory while reading it. Run with a shape name to measure that shape alone
// (the peak is the process's); without one, every shape in its own process,
// pasted, served (inside a chat-completions body, read as the service reply
// first) and saved (read from an analisis.json file as a chapter opens it).
// With "stop", a stop asked for 20 ms into reading each shape: the time the
// reading takes to notice it and return.
//   reply_bench [SHAPE [pasted|served|saved]] | stop
// SHAPE: nested arrays braces broken deep scenes many sibling names tone

#include "BenchSupport.h"

#include "book/AiService.h"
#include "book/Analisis.h"
#include "book/SavedAnalysis.h"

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

    std::string shape (const std::string& name, size_t capBytes)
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
        if (name == "many")     // 128,000 small scenes, 1.5 MB
        {
            std::string s = "{\"escenas\":[";
            for (int i = 0; i < 128000; ++i)
                s += R"({"desde":1},)";
            return s + "{\"desde\":2}]}";
        }
        if (name == "sibling")  // the answer beside one long array of small objects
            return "{\"relleno\":[" + repeatTo (R"({"n":1})", room) + "0]," + answer.substr (1);
        if (name == "names")    // one scene naming some two million characters
        {
            std::string s = R"({"escenas":[{"desde":1,"hasta":2,"personajes":[)";
            s += repeatTo ("\"A\"", room - s.size());
            return s + "\"B\"]}]}";
        }
        if (name == "tone")     // the general tone padded as an object of arrays
            return "{\"tono_general\":{\"a\":[" + repeatTo ("[1,[2]]", room) + "0]}," + answer.substr (1);
        return {};
    }

    /** The shape as a chat-completions body, its JSON string escaped. */
    std::string servedBody (const std::string& text)
    {
        std::string body = R"({"choices":[{"message":{"content":")";
        for (const char c : text)
        {
            if (c == '"' || c == '\\')
                body += '\\';
            body += c;
        }
        return body + "\"}}]}";
    }
}

int main (int argc, char** argv)
{
    const char* names[] = { "nested", "arrays", "braces", "broken", "deep", "scenes", "many", "sibling", "names", "tone" };
    if (argc < 2)
    {
        for (const char* route : { "pasted", "served", "saved" })
            for (const auto* name : names)
            {
                const auto command = std::string ("\"") + argv[0] + "\" " + name + " " + route;
                if (std::system (command.c_str()) != 0)
                    return 1;
            }
        return 0;
    }

    if (std::string (argv[1]) == "stop")
    {
        for (const auto* name : names)
        {
            const auto text = shape (name, capBytes);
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

    const std::string route = argc > 2 ? argv[2] : "pasted";
    // A served body holds the answer escaped inside the 8 MB cap.
    const auto text = route == "served" ? servedBody (shape (argv[1], capBytes * 3 / 4)) : shape (argv[1], capBytes);
    if (text.empty())
        return 1;
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("reply_bench_analisis.json");
    if (route == "saved")
        file.replaceWithData (text.data(), text.size());

    const long before = bench::statusKb ("VmHWM");
    const auto started = juce::Time::getMillisecondCounterHiRes();
    corvel::Analisis analysis;
    if (route == "served")
    {
        ia::ServiceSettings settings;
        settings.via = 3;
        const auto reply = ia::parseServiceReply (settings, 200, text);
        analysis = corvel::parseAnalysisReply (reply.text.toStdString(), 2);
    }
    else if (route == "saved")
    {
        // As a chapter opens: the file read whole, then its answer.
        const auto saved = corvel::readSavedAnalysisText (file);
        analysis = corvel::parseAnalysisReply (saved ? *saved : std::string(), 2);
    }
    else
    {
        analysis = corvel::parseAnalysisReply (text, 2);
    }
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;
    const long peak = bench::statusKb ("VmHWM");
    if (route == "saved")
        file.deleteFile();
    std::printf ("%-6s %-7s %5.2f MB  read %-6s in %7.1f ms  %6zu scenes %6zu warnings  peak memory %6.1f MB (%.1f MB above the text)\n",
                 route.c_str(), argv[1], text.size() / 1048576.0, analysis.ok ? "ok" : "failed", elapsed,
                 analysis.escenas.size(), analysis.warnings.size(), peak / 1024.0, (peak - before) / 1024.0);
    return 0;
}
