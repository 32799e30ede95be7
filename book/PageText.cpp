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
        return isOneOf (name, { "p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "li", "blockquote", "section",
                                "article", "tr", "dd", "dt", "pre", "figcaption", "aside" });
    }

    struct Tag
    {
        std::string name;       ///< lower case, namespace prefix dropped
        bool closing = false;
        bool selfClosing = false;
    };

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
        if (const auto colon = tag.name.find (':'); colon != std::string::npos)
            tag.name.erase (0, colon + 1);
        tag.selfClosing = ! inside.empty() && inside.back() == '/';
        return tag;
    }

    /** The part of the page between its body's start tag and its last
        closing body tag; the whole page when it has no body. */
    std::string_view bodyOf (const std::string& page)
    {
        const auto lower = lowerAsciiCopy (page);
        const auto body = lower.find ("<body");
        if (body == std::string::npos)
            return page;
        const auto start = page.find ('>', body);
        if (start == std::string::npos)
            return {};                                  // the body tag never closes: nothing of it is text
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
            if (! skippedName.empty())
            {
                if (tag.closing && tag.name == skippedName)
                    skippedName.clear();
                return;
            }
            if (! tag.closing && ! tag.selfClosing && isOneOf (tag.name, { "script", "style", "head" }))
            {
                skippedName = tag.name;
                return;
            }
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
            if (! tag.closing && isTopHeading (tag.name))
            {
                flush();
                headingText.clear();
                inHeading = true;
                return;
            }
            if (tag.closing && isTopHeading (tag.name) && inHeading)
            {
                endHeading();
                return;
            }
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
        bool inHeading = false;
    };
}

std::string xhtmlToTextUtf8 (const std::string& page, std::string& heading)
{
    heading.clear();
    const auto body = bodyOf (page);
    PageWalk walk (heading);

    size_t i = 0;
    while (i < body.size())
    {
        if (body[i] == '<')
        {
            if (body.substr (i, 4) == "<!--")
            {
                const auto end = body.find ("-->", i + 4);
                if (end == std::string_view::npos)
                    break;
                i = end + 3;
                continue;
            }
            const auto close = body.find ('>', i + 1);
            if (close == std::string_view::npos)
                break;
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
    heading = juce::String::fromUTF8 (headingUtf8.data(), static_cast<int> (headingUtf8.size()));
    return text;
}

} // namespace corvel
