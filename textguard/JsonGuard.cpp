#include "textguard/JsonGuard.h"

namespace textguard
{

Refusal checkJson (const juce::String& text, int maxDepth) noexcept
{
    const char* p = text.toRawUTF8();
    int depth = 0;
    int digits = 0;            // length of the run of digits being read
    bool integerPart = false;  // the run is the integer part of a number
    bool exponent = false;     // the run is a number's exponent
    char quote = 0;            // the quote of the string being read; JUCE also reads '...' strings
    char beforeSign = 0;       // the character before previous
    for (char previous = 0; *p != 0; beforeSign = previous, previous = *p++)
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

        if (c >= '0' && c <= '9')
        {
            if (! (previous >= '0' && previous <= '9'))
            {
                // A fraction is read as a double without limit; an exponent
                // is gathered in 32 bits.
                const bool exponentSign = (previous == '+' || previous == '-') && (beforeSign == 'e' || beforeSign == 'E');
                exponent = previous == 'e' || previous == 'E' || exponentSign;
                integerPart = previous != '.' && ! exponent;
                digits = 0;
            }
            ++digits;
            if ((integerPart && digits > maxJsonIntegerDigits) || (exponent && digits > maxJsonExponentDigits))
                return Refusal::unsupported;
            continue;
        }

        // JUCE reads the character after a number's minus sign as a digit
        // without looking: at the end of the text it reads past it.
        if (c == '-' && previous != 'e' && previous != 'E' && ! (p[1] >= '0' && p[1] <= '9'))
            return Refusal::unsupported;

        if (c == '"' || c == '\'')
            quote = c;
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth)
                return Refusal::tooDeep;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return Refusal::none;
}

bool jsonDepthWithin (const juce::String& text, int maxDepth) noexcept
{
    return checkJson (text, maxDepth) != Refusal::tooDeep;
}

juce::Result parseJson (const juce::String& whole, juce::var& result, Refusal* why, int maxDepth)
{
    // The parser reads on past a zero character inside a juce::String; the
    // text ends at its first one, for the checks and the parser alike.
    const juce::String text (whole.toRawUTF8());
    result = juce::var();
    if (const auto refusal = checkJson (text, maxDepth); refusal != Refusal::none)
    {
        if (why != nullptr)
            *why = refusal;
        return juce::Result::fail (refusal == Refusal::tooDeep ? "JSON nested too deeply" : "JSON number too long");
    }
    auto parsed = juce::JSON::parse (text, result);
    if (parsed.failed())
        result = juce::var();
    if (why != nullptr)
        *why = parsed.wasOk() ? Refusal::none : Refusal::malformed;
    return parsed;
}

} // namespace textguard
