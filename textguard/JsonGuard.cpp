#include "textguard/JsonGuard.h"

namespace textguard
{

bool jsonDepthWithin (const juce::String& text, int maxDepth) noexcept
{
    const char* p = text.toRawUTF8();
    int depth = 0;
    char quote = 0; // the quote of the string being read; JUCE also reads '...' strings
    for (; *p != 0; ++p)
    {
        const char c = *p;
        if (quote != 0)
        {
            if (c == '\\')
            {
                if (p[1] == 0)
                    break;
                ++p; // the escaped character, a quote or a backslash included
            }
            else if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'')
            quote = c;
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return false;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return true;
}

juce::Result parseJson (const juce::String& text, juce::var& result, Refusal* why, int maxDepth)
{
    result = juce::var();
    if (! jsonDepthWithin (text, maxDepth))
    {
        if (why != nullptr)
            *why = Refusal::tooDeep;
        return juce::Result::fail ("JSON nested too deeply");
    }
    auto parsed = juce::JSON::parse (text, result);
    if (parsed.failed())
        result = juce::var();
    if (why != nullptr)
        *why = parsed.wasOk() ? Refusal::none : Refusal::malformed;
    return parsed;
}

} // namespace textguard
