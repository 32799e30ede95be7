/*
 * Tests the textguard checks that screen XML and JSON text before JUCE's parsers read it. Each
 * case feeds text to a check or parse function and compares the returned Refusal, or the parsed
 * result, with what is expected. For XML the cases cover nesting depth, declarations, entity
 * references, markup hidden in comments, CDATA or processing instructions, attribute length, and
 * element and attribute counts. Byte input must be UTF-8, and the host's binary block is unwrapped
 * before parsing. For JSON the cases cover nesting outside strings and numbers JUCE's reader would
 * overflow. The last test moves long escaped attribute values into child elements, puts them back,
 * and proves JUCE reads the same attributes either way.
 */
#include "textguard/JsonGuard.h"
#include "textguard/XmlGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using textguard::Refusal;

namespace
{
    // Gives depth copies of open, then middle, then depth copies of close; for example nested
    // ("[", "]", 2, "1") is "[[1]]". With close empty it gives an unclosed run such as
    // "<a><a><a>".
    std::string nested (const std::string& open, const std::string& close, int depth, const std::string& middle = {})
    {
        std::string text;
        // The reserve is the exact final size. The size_t cast makes the multiplication happen in
        // size_t rather than int.
        text.reserve ((open.size() + close.size()) * static_cast<size_t> (depth) + middle.size());
        for (int i = 0; i < depth; ++i)
            text += open;
        text += middle;
        for (int i = 0; i < depth; ++i)
            text += close;
        return text;
    }

    // why starts at malformed, which no case in the table expects, so a parseXml that never set it
    // would fail the case. The element is discarded because only the refusal is compared.
    Refusal xmlRefusal (const std::string& text)
    {
        Refusal why = Refusal::malformed;
        // The explicit length keeps every byte of the case, including non-ASCII ones, in the
        // string.
        textguard::parseXml (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())), &why);
        return why;
    }
}

TEST (XmlGuard, RefusesDeclarationsDepthAndUnknownReferencesBeforeJuceParses)
{
    // 30,000 levels is far past maxXmlDepth, so this case needs the depth count to stop early
    // rather than recurse.
    const std::string deep = nested ("<a>", "</a>", 30000);
    const struct
    {
        const char* what;
        std::string text;
        Refusal expected;
    } cases[] = {
        { "plain document", "<?xml version=\"1.0\"?>\n<MelvaneProject a=\"1\"><Melody notes='x'/></MelvaneProject>", Refusal::none },
        { "depth at the limit", nested ("<a>", "</a>", textguard::maxXmlDepth), Refusal::none },
        { "one level more", nested ("<a>", "</a>", textguard::maxXmlDepth + 1), Refusal::tooDeep },
        { "30,000 levels", deep, Refusal::tooDeep },
        { "self-closing elements do not nest", "<r>" + nested ("<a/>", "", 5000) + "</r>", Refusal::none },
        { "self-referencing entity",
          "<!DOCTYPE r [<!ENTITY a \"&a;&a;\">]><r>&a;</r>", Refusal::declaration },
        { "external entity",
          "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><r>&x;</r>", Refusal::declaration },
        { "bare document type", "<!DOCTYPE r><r/>", Refusal::declaration },
        { "entity declared inside the root", "<r><!ENTITY a \"b\"></r>", Refusal::declaration },
        { "markup in comments counts for nothing",
          "<r><!-- <!DOCTYPE x> " + nested ("<a>", "", 1000) + " --></r>", Refusal::none },
        { "markup in CDATA counts for nothing", "<r><![CDATA[" + nested ("<a>", "", 1000) + "]]></r>", Refusal::none },
        { "markup in processing instructions counts for nothing",
          "<?xml version=\"1.0\"?><?pi " + nested ("<a>", "", 1000) + " ?><r/>", Refusal::none },
        // JUCE's parser loops for ever on this (found by the project fuzz target).
        { "a processing instruction inside the root", "<r><a><?x?>text</a></r>", Refusal::unsupported },
        { "escaped markup in values", "<r v=\"&lt;a&gt; &amp; &quot; &#60; &#x3C;\" w='\"'/>", Refusal::none },
        { "a raw \"<\" in a value", "<r v=\"<a>\"/>", Refusal::unsupported },
        { "an undeclared entity", "<r v=\"&z;\"/>", Refusal::unsupported },
        // The parser reads "&z" on to the next ";" past the quote: hidden
        // elements must not escape the count.
        { "an entity that would swallow the quote",
          "<r>" + nested ("<a x=\"&z\"></r>;\">", "", 400) + "</r>", Refusal::unsupported },
        { "a stray character inside a tag", "<r><a \xE2\x98\x83 x=\"" + nested ("<b>", "", 400) + "\"></a></r>", Refusal::unsupported },
        { "text after the root is the parser's business", "<r/><<<", Refusal::none },
    };

    // The what text names the failing case in the message.
    for (const auto& c : cases)
        EXPECT_EQ (xmlRefusal (c.text), c.expected) << c.what;
}

TEST (XmlGuard, GivesTheElementOfGoodTextAndMalformedForBrokenText)
{
    // why starts at tooDeep, so a pass proves that parseXml wrote none on success.
    Refusal why = Refusal::tooDeep;
    auto element = textguard::parseXml ("<MelvaneProject tempo=\"96\"><Melody/></MelvaneProject>", &why);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (why, Refusal::none);
    EXPECT_EQ (element->getIntAttribute ("tempo"), 96);
    EXPECT_NE (element->getChildByName ("Melody"), nullptr);

    // An unclosed element gives nullptr and malformed.
    EXPECT_EQ (textguard::parseXml ("<r><a>", &why), nullptr);
    EXPECT_EQ (why, Refusal::malformed);
    // Empty text gives nullptr; why is not checked here.
    EXPECT_EQ (textguard::parseXml ({}, &why), nullptr);
}

TEST (XmlGuard, LimitsAttributeValuesWhenAsked)
{
    // The value is exactly 1000 bytes. A limit of 999 refuses it and a limit of 1000 accepts it,
    // so maxAttributeBytes is inclusive.
    const std::string longValue = "<r a=\"" + std::string (1000, 'x') + "\"/>";
    textguard::XmlLimits limits;
    limits.maxAttributeBytes = 999;
    EXPECT_EQ (textguard::checkXml (longValue.data(), longValue.size(), limits), Refusal::attributeTooLong);
    limits.maxAttributeBytes = 1000;
    EXPECT_EQ (textguard::checkXml (longValue.data(), longValue.size(), limits), Refusal::none);
}

TEST (XmlGuard, ReadsBytesAndTheHostBinaryFormOnlyWhenTheyAreUtf8)
{
    // A byte order mark comes before the text. The element must still parse, and the value must
    // equal the same bytes decoded as UTF-8.
    const std::string withMark = "\xEF\xBB\xBF<r a=\"\xC3\xA9\"/>";
    Refusal why = Refusal::none;
    auto element = textguard::parseXmlBytes (withMark.data(), withMark.size(), &why);
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getStringAttribute ("a"), juce::String::fromUTF8 ("\xC3\xA9"));

    // A lone byte above 0x7F with no continuation bytes is not valid UTF-8, so it is refused with
    // notUtf8 and never parsed.
    const std::string latin1 = "<r a=\"\xE9\"/>";
    EXPECT_EQ (textguard::parseXmlBytes (latin1.data(), latin1.size(), &why), nullptr);
    EXPECT_EQ (why, Refusal::notUtf8);

    // The host's block as JUCE's copyXmlToBinary writes it reads back.
    const std::string text = "<MelvaneProject tempo=\"90\"/>";
    // Writes the layout copyXmlToBinary uses: a magic number, the text length, the text, and a
    // terminating zero byte.
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (text.size()));
    out.write (text.data(), text.size());
    out.writeByte (0);
    juce::MemoryBlock block = out.getMemoryBlock();
    auto restored = textguard::parseXmlFromBinary (block.getData(), block.getSize(), &why);
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getIntAttribute ("tempo"), 90);

    // A stored length beyond the block, and blocks of another kind.
    static_cast<uint32_t*> (block.getData())[1] = 0xFFFFFFF0u;
    // The second 32-bit word now claims a length far beyond the block, yet the text still reads
    // back.
    EXPECT_NE (textguard::parseXmlFromBinary (block.getData(), block.getSize()), nullptr);
    const char other[] = "VC2!\x05\0\0\0<r/>";
    // Only four bytes are passed, and they do not hold the magic number, so the result is nullptr
    // with malformed.
    EXPECT_EQ (textguard::parseXmlFromBinary (other, 4, &why), nullptr);
    EXPECT_EQ (why, Refusal::malformed);
    // Plain XML without the binary header is not read as a block.
    EXPECT_EQ (textguard::parseXmlFromBinary ("<r/>", 4), nullptr);
}

TEST (JsonGuard, CountsNestingOutsideStrings)
{
    // within is the expected result of jsonDepthWithin. In the escaped-backslash case the string
    // closes after the two backslashes, so the 1000 brackets after it count and exceed the limit.
    const struct
    {
        const char* what;
        std::string text;
        bool within;
    } cases[] = {
        { "bank map", "{\"instrumentos\": {\"15\": \"Flute\"}, \"porParte\": {\"0:15\": \"Piccolo\"}}", true },
        { "at the limit", nested ("[", "]", textguard::maxJsonDepth), true },
        { "one more", nested ("[", "]", textguard::maxJsonDepth + 1), false },
        { "100 KB of brackets", std::string (100 * 1024, '['), false },
        { "objects count too", nested ("{\"a\":", "}", textguard::maxJsonDepth + 1, "1"), false },
        { "brackets in strings", "[\"" + std::string (1000, '[') + "\"]", true },
        { "escaped quote keeps the string open", "[\"\\\"" + std::string (1000, '[') + "\"]", true },
        { "escaped backslash closes it", "[\"\\\\\"" + std::string (1000, '['), false },
        // JUCE reads single-quoted strings too: a double quote inside one
        // must not hide the brackets after it.
        { "double quote inside a single-quoted string", "['\"', " + std::string (1000, '['), false },
    };
    // The explicit length keeps the whole case text.
    for (const auto& c : cases)
        EXPECT_EQ (textguard::jsonDepthWithin (juce::String::fromUTF8 (c.text.data(), static_cast<int> (c.text.size()))), c.within) << c.what;
}

TEST (JsonGuard, ParsesOnlyWhatItAccepts)
{
    juce::var result;
    Refusal why = Refusal::none;
    EXPECT_TRUE (textguard::parseJson ("{\"a\": [1, 2]}", result, &why).wasOk());
    EXPECT_EQ (why, Refusal::none);
    EXPECT_EQ (result["a"].size(), 2);

    // result still holds the earlier object here. The isVoid check below shows that a refusal
    // clears result rather than leaving the old value.
    EXPECT_TRUE (textguard::parseJson (juce::String (std::string (100 * 1024, '[')), result, &why).failed());
    EXPECT_EQ (why, Refusal::tooDeep);
    EXPECT_TRUE (result.isVoid());

    // A truncated object is within depth but fails JUCE's parse, which is reported as malformed.
    EXPECT_TRUE (textguard::parseJson ("{\"a\": ", result, &why).failed());
    EXPECT_EQ (why, Refusal::malformed);
}

TEST (XmlGuard, CountsElementsAndAttributesOfTheWholeDocumentWhenAsked)
{
    // Three elements (r, b, e) and three attributes. Limits equal to the counts pass and limits
    // one lower refuse with tooLarge, so both limits are inclusive.
    const std::string text = "<r a=\"1\"><b c='2' d='3'/><e/></r>";
    textguard::XmlLimits limits;
    limits.maxElements = 3;
    limits.maxAttributes = 3;
    EXPECT_EQ (textguard::checkXml (text.data(), text.size(), limits), Refusal::none);
    limits.maxElements = 2;
    EXPECT_EQ (textguard::checkXml (text.data(), text.size(), limits), Refusal::tooLarge);
    limits.maxElements = 3;
    limits.maxAttributes = 2;
    EXPECT_EQ (textguard::checkXml (text.data(), text.size(), limits), Refusal::tooLarge);
}

TEST (JsonGuard, RefusesNumbersJuceWouldOverflow)
{
    // JUCE gathers a number's integer part in 64 bits before it looks at a
    // fraction, and its exponent in 32 (both found by the bank map fuzz
    // target).
    const struct
    {
        // 18 integer digits are accepted and 19 are refused, with either sign and also with a
        // fraction after them. Long fractions pass, and exponents that fit in 32 bits pass. Larger
        // exponents, including ones padded with zeros, are refused. Digits inside a string are not
        // numbers. A minus with no digit right after it is refused.
        const char* text;
        Refusal expected;
    } cases[] = {
        { "[123456789012345678]", Refusal::none },
        { "[1234567890123456789]", Refusal::unsupported },
        { "[-1234567890123456789]", Refusal::unsupported },
        { "[1234567890123456789.5]", Refusal::unsupported },
        { "[0.12345678901234567890123]", Refusal::none },
        { "[1e123456789]", Refusal::none },
        { "[1E-123456789]", Refusal::none },
        { "[1e1234567890]", Refusal::unsupported },
        { "[1.5E+0000000008000000000200000]", Refusal::unsupported },
        { "[\"12345678901234567890\"]", Refusal::none },
        { "[[[44444444444444444444444444444[|\"]\\ ][]\"]'", Refusal::unsupported },
        { "[-", Refusal::unsupported },
        { "[- 5]", Refusal::unsupported },
        { "[-5, 1e-5, \"-\"]", Refusal::none },
    };
    for (const auto& c : cases)
        EXPECT_EQ (textguard::checkJson (c.text), c.expected) << c.text;

    juce::var result;
    Refusal why = Refusal::none;
    // parseJson applies the same number check before parsing, so a 20-digit integer fails with
    // unsupported.
    EXPECT_TRUE (textguard::parseJson ("{\"a\": 99999999999999999999}", result, &why).failed());
    EXPECT_EQ (why, Refusal::unsupported);

    // A zero character ends the text: what follows it is never parsed.
    const std::string withZero ("[[-\0" "4444444444444444444444", 26);
    EXPECT_TRUE (textguard::parseJson (juce::String::fromUTF8 (withZero.data(), static_cast<int> (withZero.size())), result, &why).failed());
    EXPECT_EQ (why, Refusal::unsupported);
}

namespace
{
    /** Every attribute of every element, in document order, with JUCE's reading of its value. */
    std::vector<std::string> attributesOf (const juce::XmlElement& element)
    {
        // Lists the tag name first, then one "name=value" entry per attribute, then the same for
        // each child element in turn. Text elements are skipped.
        std::vector<std::string> all { element.getTagName().toStdString() };
        for (int i = 0; i < element.getNumAttributes(); ++i)
            all.push_back (element.getAttributeName (i).toStdString() + "=" + element.getAttributeValue (i).toStdString());
        for (auto* child : element.getChildIterator())
            if (! child->isTextElement())
                for (auto& item : attributesOf (*child))
                    all.push_back (std::move (item));
        return all;
    }

    /** The lifted document read back: each holder's value put back on its parent as attribute name. */
    void putBack (juce::XmlElement& element)
    {
        // next is taken before the removal because removeChildElement with true deletes the child.
        for (auto* child = element.getFirstChildElement(); child != nullptr;)
        {
            auto* next = child->getNextElement();
            if (child->hasTagName ("Largo"))
            {
                juce::MemoryOutputStream bytes;
                // The Base64 body must decode; the decoded bytes become the attribute value, set
                // under the name held in n.
                EXPECT_TRUE (juce::Base64::convertFromBase64 (bytes, child->getAllSubText()));
                element.setAttribute (child->getStringAttribute ("n"),
                                      juce::String::fromUTF8 ((const char*) bytes.getData(), (int) bytes.getDataSize()));
                element.removeChildElement (child, true);
            }
            else if (! child->isTextElement())
                putBack (*child);
            child = next;
        }
    }
}

TEST (XmlGuard, LongEscapedValuesLiftedToElementsReadAsJuceReadsThem)
{
    // Repeats the pattern until the value is at least 5000 bytes, well over the 2048-byte
    // threshold. It mixes named references, upper-case names, and decimal and hex character
    // references.
    std::string escaped;
    while (escaped.size() < 5000)
        escaped += "l&#237;nea&#10;&quot;dijo&QUOT; &lt;b&gt; &amp;amp; &apos;&#x1D11E;&#X41; ";
    const std::string plain (5000, 'a');
    struct Case { const char* what; std::string document; bool lifted; };
    // lifted says whether the value should move to a Largo element. A long value without
    // references and a short value stay. So do values holding a reference to character zero or a
    // surrogate.
    const Case cases[] {
        { "an element with children", "<?xml version=\"1.0\"?>\n<R a=\"1\">\n  <C texto=\"" + escaped + "\" b=\"2\">\n    <D/>\n  </C>\n</R>\n", true },
        { "a self-closing element, the value last", "<R><C b='2' texto='" + escaped + "'/><!-- <C x=\"&amp;\"/> --></R>", true },
        { "the root's own value", "<R texto=\"" + escaped + "\"><![CDATA[<C texto=\"&amp;\"/>]]></R>", true },
        { "a long value without references", "<R><C texto=\"" + plain + "\"/></R>", false },
        { "a short value", "<R><C texto=\"&lt;&#233;&gt;\"/></R>", false },
        { "a reference to character zero", "<R><C texto=\"" + escaped + "&#0;\"/></R>", false },
        { "a surrogate", "<R><C texto=\"" + escaped + "&#xD800;\"/></R>", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every document must pass checkXml before lifting, so any later refusal comes from the
        // lifted text.
        ASSERT_EQ (textguard::checkXml (c.document.data(), c.document.size()), Refusal::none);
        // Values longer than 2048 bytes become child elements tagged Largo, with the original
        // attribute name in n.
        const auto lifted = textguard::liftLongAttributes (c.document.data(), c.document.size(), 2048, "Largo", "n");
        EXPECT_EQ (lifted.find ("<Largo n=\"texto\">") != std::string::npos, c.lifted);
        // The lifted text must pass the same check as the original.
        EXPECT_EQ (textguard::checkXml (lifted.data(), lifted.size()), Refusal::none);
        auto original = juce::parseXML (juce::String::fromUTF8 (c.document.data(), (int) c.document.size()));
        auto read = juce::parseXML (juce::String::fromUTF8 (lifted.data(), (int) lifted.size()));
        ASSERT_NE (original, nullptr);
        ASSERT_NE (read, nullptr);
        // After putBack, the read document should carry the same attributes as the original.
        putBack (*read);
        auto expected = attributesOf (*original), got = attributesOf (*read);
        // Both lists are sorted, so a restored attribute's position among its element's attributes
        // does not affect the comparison.
        std::sort (expected.begin(), expected.end());
        std::sort (got.begin(), got.end());
        EXPECT_TRUE (got == expected);
    }
}
