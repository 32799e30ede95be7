/*
 * Converts a book page's XHTML into plain text: paragraphs separated by blank lines, a "* * *"
 * line for each hr, and the first h1–h3 text reported as the heading. bodyOf cuts the page down to
 * its body. The loop in xhtmlToTextUtf8 then splits that body into comments, tags and text runs.
 * readTag turns each tag into a lower-case name with closing, self-closing and note flags.
 * PageWalk gathers the text into paragraphs, flushing at block elements and dropping everything
 * inside script, style, head and note elements.
 */
#include "book/BookText.h"

#include "book/TextHelpers.h"

#include <algorithm>
#include <array>
#include <string_view>

// The XHTML page converter. It reads the page as text, never as XML: book
// pages are often not well-formed, and a page with a document type must not
// reach an entity-expanding parser.

namespace corvel
{

namespace
{
    char lowerAscii (char c) noexcept
    {
        // Lowers ASCII letters only, so UTF-8 multi-byte sequences pass through unchanged.
        return (c >= 'A' && c <= 'Z') ? static_cast<char> (c - 'A' + 'a') : c;
    }

    std::string lowerAsciiCopy (std::string_view text)
    {
        std::string lower (text);
        std::transform (lower.begin(), lower.end(), lower.begin(), lowerAscii);
        return lower;
    }

    bool isSpace (char c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
    }

    // Exact, case-sensitive match; the names callers pass are already lower-cased.
    bool isOneOf (const std::string& name, std::initializer_list<std::string_view> names) noexcept
    {
        return std::find (names.begin(), names.end(), name) != names.end();
    }

    bool isTopHeading (const std::string& name) noexcept
    {
        return name == "h1" || name == "h2" || name == "h3";
    }

    bool isBlockElement (const std::string& name) noexcept
    {
        // Elements whose start or end tag ends the current paragraph; any other element, such as
        // span or a, leaves its text joined to the text around it.
        return isOneOf (name, { "p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "li", "blockquote", "section",
                                "article", "tr", "dd", "dt", "pre", "figcaption", "aside" });
    }

    struct Tag
    {
        std::string name;       ///< lower case, namespace prefix dropped
        bool closing = false;
        bool selfClosing = false;
        bool note = false;      ///< a note reference or a footnote/endnote section, not chapter text
    };

    /** The value of an attribute (name compared without regard to case),
        quoted with " or '; empty when the tag has none. */
    std::string attributeValue (std::string_view inside, std::string_view name)
    {
        // The search runs on a lowered copy, so the returned value is lower-case too and the token
        // lists in marksANote match whatever case the page uses.
        const auto lower = lowerAsciiCopy (inside);
        for (size_t at = lower.find (name); at != std::string::npos; at = lower.find (name, at + 1))
        {
            // The name must follow whitespace and be followed by '=', so "data-role" or "roles" do
            // not count as "role". Unquoted values are skipped.
            if (at == 0 || ! isSpace (lower[at - 1]))
                continue;
            size_t p = at + name.size();
            while (p < lower.size() && isSpace (lower[p]))
                ++p;
            if (p >= lower.size() || lower[p] != '=')
                continue;
            ++p;
            while (p < lower.size() && isSpace (lower[p]))
                ++p;
            if (p >= lower.size() || (lower[p] != '"' && lower[p] != '\''))
                continue;
            const auto end = lower.find (lower[p], p + 1);
            // A quote that never closes gives an empty value rather than a search for a later
            // match.
            if (end == std::string::npos)
                return {};
            return lower.substr (p + 1, end - p - 1);
        }
        return {};
    }

    bool hasToken (const std::string& list, std::initializer_list<std::string_view> tokens)
    {
        // Splits on whitespace, so class="note footnote" matches "footnote".
        size_t p = 0;
        while (p < list.size())
        {
            while (p < list.size() && isSpace (list[p]))
                ++p;
            size_t end = p;
            while (end < list.size() && ! isSpace (list[end]))
                ++end;
            if (end > p && isOneOf (list.substr (p, end - p), tokens))
                return true;
            p = end;
        }
        return false;
    }

    /** Note references and the notes themselves, as EPUB 3 (epub:type),
        ARIA roles and pandoc's classes mark them. */
    bool marksANote (std::string_view inside)
    {
        return hasToken (attributeValue (inside, "epub:type"),
                         { "noteref", "footnote", "footnotes", "endnote", "endnotes", "rearnote", "rearnotes" })
            || hasToken (attributeValue (inside, "role"),
                         { "doc-noteref", "doc-footnote", "doc-endnote", "doc-endnotes", "doc-footnotes" })
            || hasToken (attributeValue (inside, "class"), { "footnote-ref", "footnotes", "footnote", "endnotes" });
    }

    Tag readTag (std::string_view inside)
    {
        Tag tag;
        size_t p = 0;
        while (p < inside.size() && isSpace (inside[p]))
            ++p;
        if (p < inside.size() && inside[p] == '/')
        {
            tag.closing = true;
            ++p;
            while (p < inside.size() && isSpace (inside[p]))
                ++p;
        }
        size_t end = p;
        while (end < inside.size() && ! isSpace (inside[end]) && inside[end] != '/' && inside[end] != '>')
            ++end;
        tag.name = lowerAsciiCopy (inside.substr (p, end - p));
        // A namespace prefix is dropped, e.g. "svg:title" becomes "title".
        if (const auto colon = tag.name.find (':'); colon != std::string::npos)
            tag.name.erase (0, colon + 1);
        // A trailing slash, as in "br/" or "br /", marks the tag self-closing.
        tag.selfClosing = ! inside.empty() && inside.back() == '/';
        // Only start tags can open a note; the text after the name is the attribute part searched.
        tag.note = ! tag.closing && ! tag.selfClosing && marksANote (inside.substr (end));
        return tag;
    }

    /** The part of the page between its body's start tag and its last
        closing body tag; the whole page when it has no body. */
    std::string_view bodyOf (const std::string& page)
    {
        // The lowered copy has the same length as the page, so positions found in it index the
        // original.
        const auto lower = lowerAsciiCopy (page);
        const auto body = lower.find ("<body");
        if (body == std::string::npos)
            return page;
        const auto start = page.find ('>', body);
        if (start == std::string::npos)
            return {};                                  // the body tag never closes: nothing of it is text
        // A closing body tag that comes before the start tag's '>' is ignored, and the body then
        // runs to the page's end.
        const auto last = lower.rfind ("</body");
        const auto end = (last != std::string::npos && last > start) ? last : page.size();
        return std::string_view (page).substr (start + 1, end - start - 1);
    }

    /** The converter's state while it walks one page. */
    class PageWalk
    {
    public:
        explicit PageWalk (std::string& headingOut) : heading (headingOut) {}

        void onTag (const Tag& tag)
        {
            // While skipping, tags only track nesting until the skipped element ends; its text is
            // dropped by the caller through skipping().
            if (! skippedName.empty())
            {
                // A skipped note may hold elements of its own name (a
                // section of notes in a section): only its own end tag ends it.
                if (tag.name == skippedName && ! tag.closing && ! tag.selfClosing && skippedDepth > 0)
                    ++skippedDepth;
                else if (tag.closing && tag.name == skippedName && (skippedDepth == 0 || --skippedDepth == 0))
                    skippedName.clear();
                return;
            }
            // Head can appear here when the page has no body and the whole page is walked.
            if (! tag.closing && ! tag.selfClosing && isOneOf (tag.name, { "script", "style", "head" }))
            {
                skippedName = tag.name;
                skippedDepth = 0;
                return;
            }
            if (tag.note)
            {
                // A note's number is no part of the sentence it follows, and
                // the notes are no part of the chapter's prose: both are left out.
                skippedName = tag.name;
                skippedDepth = 1;
                return;
            }
            // A line break becomes one space rather than a new paragraph; onText collapses it with
            // any neighbouring space.
            if (tag.name == "br")
            {
                paragraph += ' ';
                if (inHeading)
                    headingText += ' ';
                return;
            }
            if (tag.name == "hr")
            {
                flush();
                output += "* * *\n\n";
                return;
            }
            // The heading's text also reaches paragraph through onText; endHeading decides what
            // becomes of it.
            if (! tag.closing && isTopHeading (tag.name))
            {
                flush();
                headingText.clear();
                inHeading = true;
                return;
            }
            // A closing top heading ends one only if one is open; h4–h6 fall through to the block
            // check.
            if (tag.closing && isTopHeading (tag.name) && inHeading)
            {
                endHeading();
                return;
            }
            // Start and end tags both flush, so "a<p>b</p>c" yields the three paragraphs a, b and
            // c.
            if (isBlockElement (tag.name))
                flush();
        }

        void onText (std::string_view run)
        {
            auto text = decodeHtmlEntitiesUtf8 (std::string (run));
            std::replace_if (text.begin(), text.end(), [] (char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
            if (inHeading)
                headingText += text;
            for (const char c : text)
            {
                // Drops leading spaces and runs of spaces, so "a  \n b" becomes "a b".
                if (c == ' ' && (paragraph.empty() || paragraph.back() == ' '))
                    continue;
                paragraph += c;
            }
        }

        bool skipping() const noexcept { return ! skippedName.empty(); }

        std::string finish()
        {
            flush();
            return std::move (output);
        }

    private:
        void flush()
        {
            // Paragraphs that are empty after trimming add nothing, so repeated flushes leave no
            // extra blank lines.
            auto trimmed = trimText (paragraph);
            if (! trimmed.empty())
            {
                output += trimmed;
                output += "\n\n";
            }
            paragraph.clear();
        }

        void endHeading()
        {
            auto text = decodeHtmlEntitiesUtf8 (headingText);
            std::replace_if (text.begin(), text.end(), [] (char c) { return c == '\r' || c == '\n' || c == '\t'; }, ' ');
            text = trimText (text);
            // Only the first non-empty heading is kept. If nothing has been output yet, its
            // paragraph is replaced by "# " and the heading; otherwise the heading text stays as a
            // plain paragraph.
            if (heading.empty() && ! text.empty())
            {
                heading = text;
                if (output.empty())
                    paragraph = "# " + text;
            }
            flush();
            inHeading = false;
        }

        std::string& heading;
        std::string output, paragraph, headingText, skippedName;
        int32_t skippedDepth = 0;   ///< open elements of the skipped name, for notes; 0 for script, style, head
        bool inHeading = false;
    };
}

std::string xhtmlToTextUtf8 (const std::string& page, std::string& heading)
{
    // Cleared first, so a caller's earlier value never survives a page without a heading.
    heading.clear();
    const auto body = bodyOf (page);
    PageWalk walk (heading);

    size_t i = 0;
    while (i < body.size())
    {
        if (body[i] == '<')
        {
            // An unterminated comment ends the conversion, and the text after it is dropped.
            if (body.substr (i, 4) == "<!--")
            {
                const auto end = body.find ("-->", i + 4);
                if (end == std::string_view::npos)
                    break;
                i = end + 3;
                continue;
            }
            const auto close = body.find ('>', i + 1);
            // A '<' with no '>' after it ends the scan, and the rest of the body is dropped.
            if (close == std::string_view::npos)
                break;
            // Tags are read even while skipping, so the nesting of skipped elements stays counted.
            walk.onTag (readTag (body.substr (i + 1, close - i - 1)));
            i = close + 1;
            continue;
        }
        auto next = body.find ('<', i);
        if (next == std::string_view::npos)
            next = body.size();
        if (! walk.skipping())
            walk.onText (body.substr (i, next - i));
        i = next;
    }
    return walk.finish();
}

std::string xhtmlToText (const juce::String& page, juce::String& heading)
{
    std::string headingUtf8;
    auto text = xhtmlToTextUtf8 (page.toStdString(), headingUtf8);
    // juce::String::toStdString gives UTF-8, so the heading is built back from UTF-8 with an
    // explicit byte length.
    heading = juce::String::fromUTF8 (headingUtf8.data(), static_cast<int> (headingUtf8.size()));
    return text;
}

} // namespace corvel
