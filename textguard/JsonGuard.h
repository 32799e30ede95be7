#pragma once

#include "textguard/TextGuard.h"

#include <juce_core/juce_core.h>

namespace textguard
{

/** Deepest nesting of arrays and objects any JSON reader accepts. The bank
    map nests two levels and the analysis replies a handful; JUCE's parser
    recurses once per level, so 100 KB of "[" would exhaust the stack. */
constexpr int maxJsonDepth = 128;

/** True when no array or object of the JSON text nests deeper than
    maxDepth (a bare value has depth 0). Brackets inside strings (double
    or single quoted, as JUCE reads both), escaped
    quotes included, do not count. One pass, no recursion; well-formedness
    is left to the parser. Any thread. */
bool jsonDepthWithin (const juce::String& text, int maxDepth = maxJsonDepth) noexcept;

/** Longest run of digits an integer may have: JUCE's parser gathers the
    integer part of a number in 64 bits before it looks further, and 19
    digits overflow it. */
constexpr int maxJsonIntegerDigits = 18;

/** Longest exponent: JUCE reads it into a 32-bit int. */
constexpr int maxJsonExponentDigits = 9;

/** Refusal::tooDeep when the text nests deeper than jsonDepthWithin allows,
    Refusal::unsupported when a number's integer part has more than
    maxJsonIntegerDigits digits or its exponent more than
    maxJsonExponentDigits, or when a minus sign is not followed by a digit
    (JUCE's parser would read past the end of the text), else
    Refusal::none. The text ends at its first zero character. One pass, no
    recursion. Any thread. */
Refusal checkJson (const juce::String& text, int maxDepth = maxJsonDepth) noexcept;

/** JUCE's JSON parse of a text that passes checkJson. A refused or
    malformed text fails, leaves result void and, when why is given, says
    why (Refusal::tooDeep, Refusal::unsupported or Refusal::malformed). Use
    it for every JSON text from outside the program. */
juce::Result parseJson (const juce::String& text, juce::var& result, Refusal* why = nullptr, int maxDepth = maxJsonDepth);

} // namespace textguard
