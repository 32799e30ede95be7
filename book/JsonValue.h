#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace corvel
{

/** A value read by the book workflow's tolerant JSON reader, the reader of AI
    replies and pasted chat answers. */
struct JsonValue
{
    enum Kind : int32_t { nullKind = 0, boolKind = 1, numberKind = 2, stringKind = 3, arrayKind = 4, objectKind = 5 };

    int32_t kind = nullKind;
    int32_t flag = 0;        ///< a bool's value, 0 or 1
    double number = 0;       ///< a number's value, always finite
    std::string text;        ///< a string's value (UTF-8, never holding a NUL)
    std::vector<JsonValue> elements;
    std::vector<std::pair<std::string, JsonValue>> members; ///< in text order; repeated keys stay

    /** The first member whose key matches after foldText of both ('Escenas',
        'DESDE', 'activación'); null on no match or when this is no object. */
    const JsonValue* find (const std::string& key) const;

    /** A number, or a string that starts with one after trimming, one trailing
        '%' (dividing by 100) and ',' read as '.': "0,6", "45%", "0.7 aprox". */
    bool asNumber (double& value) const;

    /** A string's text; an integral number below 1e15 as its digits; any other
        number with 4 decimals; empty for every other kind. */
    std::string asText() const;
};

/** Deepest nesting the reader follows; deeper input fails, so hostile replies
    cannot exhaust the stack. */
constexpr int32_t maxJsonDepth = 64;

/** Reads one value at the cursor (which it advances past the value) at a
    nesting depth, 0 at the top. Tolerates trailing commas, "+" and ".5"
    numbers and raw control bytes in strings; a number that is not finite is
    never a number: it reads as null. A lone \u surrogate becomes U+FFFD, and so does \u0000 or a raw
    NUL, so a string never holds a NUL. False on anything it cannot read.
    Any thread. */
bool parseJsonValue (const std::string& text, size_t& cursor, int32_t depth, JsonValue& value);

/** The tolerant number rule at pos: optional sign, digits with an optional
    fraction, an optional exponent capped at 400. Advances pos past the number;
    false (pos unchanged) when no number starts there or its value is not
    finite. */
bool readJsonNumber (const std::string& text, size_t& pos, double& value);

/** Reads the object at the cursor with the grammar of parseJsonValue,
    keeping only what its reader asks for. The first member whose key
    matches arrayKey (after foldText): when its value is an array, each
    element is handed to onElement in order and then dropped, and the member
    is left as an empty array; so a long array never sits in memory whole.
    The members named in keptKeys (and a first arrayKey member that is no
    array) are kept; every other member is only passed over. A kept value
    and each element keep at most maxKeptValues members and elements, nested
    ones included; the rest of a container is passed over. So the reading
    takes one pass over the text and memory bounded by what is kept,
    whatever the padding. onElement returning false, or shouldStop (polled
    now and then, may be empty) returning true, ends the reading (false). */
bool parseJsonObjectStreaming (const std::string& text, size_t& cursor, JsonValue& object, const std::string& arrayKey,
                               const std::vector<std::string>& keptKeys, uint64_t maxKeptValues,
                               const std::function<bool (const JsonValue&)>& onElement,
                               const std::function<bool()>& shouldStop = {});

/** True when the value at the cursor reads whole and holds at most about
    maxValues members and elements: checked in one pass that keeps nothing,
    before a reading that would keep them all. */
bool jsonValueFitsWithin (const std::string& text, size_t cursor, uint64_t maxValues);

/** The start of the first object, by its '{', that reads whole from there
    and holds a member key (compared after foldText), trying every '{' of the
    text in order; npos when none does or shouldStop (polled now and then,
    may be empty) asked to stop. One pass that keeps no values: the work is
    linear in the text's size and the memory constant, whatever the text. */
size_t findObjectWithKey (const std::string& text, const std::string& key, const std::function<bool()>& shouldStop = {});

} // namespace corvel
