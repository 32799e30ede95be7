#include "core/ProjectFile.h"

#include "sampler/SfzFolder.h"

#include "core/MelvaneProcessor.h"
#include "core/ProjectLimits.h"
#include "export/TextFileWriter.h"
#include "language/Translation.h"
#include "core/StateLock.h"
#include "platform/FileKind.h"
#include "textguard/TextGuard.h"

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
    bool isXmlCharacter (juce::juce_wchar c)
    {
        return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff) || (c >= 0xe000 && c <= 0xfffd)
            || (c >= 0x10000 && c <= 0x10ffff);
    }

    juce::String withoutNonXmlCharacters (const juce::String& text)
    {
        bool clean = true;
        for (auto p = text.getCharPointer(); clean && ! p.isEmpty();)
            clean = isXmlCharacter (p.getAndAdvance());
        if (clean)
            return text;

        std::vector<juce::juce_wchar> kept;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            if (const auto c = p.getAndAdvance(); isXmlCharacter (c))
                kept.push_back (c);
        kept.push_back (0);
        return juce::String (juce::CharPointer_UTF32 (kept.data()));
    }

    /** The subset of XML names JUCE's own parser reads back: a letter, "_" or
        ":" first, then letters, digits, "_", "-", ":" or ".". */
    bool isXmlName (const juce::String& name)
    {
        auto p = name.getCharPointer();
        if (p.isEmpty())
            return false;
        const auto first = p.getAndAdvance();
        if (! (juce::CharacterFunctions::isLetter (first) || first == '_' || first == ':'))
            return false;
        while (! p.isEmpty())
        {
            const auto c = p.getAndAdvance();
            if (! (juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.'))
                return false;
        }
        return true;
    }
}

namespace
{
    bool isBase64Text (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            if (! ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '='))
                return false;
        }
        return true;
    }
}

void packLongTexts (juce::XmlElement& element)
{
    if (element.isTextElement())
        return;
    // Children first: the holders added below are not walked.
    for (auto* child : element.getChildIterator())
        packLongTexts (*child);

    for (int i = element.getNumAttributes(); --i >= 0;)
    {
        const auto value = element.getAttributeValue (i);
        if (value.length() < longTextMinChars)
            continue;
        const auto bytes = value.getNumBytesAsUTF8();
        if (isBase64Text (value) && bytes <= maxProjectAttributeBytes / 2)
            continue;
        const auto name = element.getAttributeName (i);
        auto* holder = element.createNewChildElement (longTextTag);
        holder->setAttribute (longTextNameKey, name);
        holder->addTextElement (juce::Base64::toBase64 (value.toRawUTF8(), bytes));
        element.removeAttribute (name);
    }
}

namespace
{
    enum class Decoded { ok, notBase64, tooLong };

    /** Standard Base64 with its padding (RFC 4648) into out; white space
        anywhere (the line breaks of tools that wrap at 76 characters) is
        skipped. Stops at the first byte past maxBytes. */
    Decoded decodeBase64 (const juce::String& text, size_t maxBytes, std::string& out)
    {
        static const auto values = []
        {
            std::array<int8_t, 256> v {};
            v.fill (-1);
            const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            for (int8_t i = 0; i < 64; ++i)
                v[static_cast<unsigned char> (alphabet[i])] = i;
            return v;
        }();

        const char* p = text.toRawUTF8();
        const size_t size = text.getNumBytesAsUTF8();
        out.clear();
        out.reserve (std::min (size / 4 * 3, maxBytes));
        uint32_t quad = 0;
        int held = 0, padding = 0;
        bool ended = false;
        for (size_t i = 0; i < size; ++i)
        {
            const auto c = static_cast<unsigned char> (p[i]);
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
                continue;
            if (ended)
                return Decoded::notBase64; // nothing after the padded group
            if (c == '=')
            {
                if (held < 2)
                    return Decoded::notBase64;
                ++padding;
                quad <<= 6;
            }
            else
            {
                if (padding > 0 || values[c] < 0)
                    return Decoded::notBase64;
                quad = (quad << 6) | static_cast<uint32_t> (values[c]);
            }
            if (++held < 4)
                continue;
            const int bytes = 3 - padding;
            if (out.size() + static_cast<size_t> (bytes) > maxBytes)
                return Decoded::tooLong;
            out += static_cast<char> (quad >> 16);
            if (bytes > 1)
                out += static_cast<char> (quad >> 8);
            if (bytes > 2)
                out += static_cast<char> (quad);
            ended = padding > 0;
            quad = 0;
            held = 0;
        }
        return held == 0 ? Decoded::ok : Decoded::notBase64;
    }

    constexpr const char* undecodableText = "El proyecto no se puede leer: uno de sus textos guardados está dañado y no se puede descifrar.";

    struct Unpacking
    {
        std::unordered_set<std::string> names; ///< distinct names the holders gave back
        std::string bytes;                     ///< the holder being decoded
    };

    std::string unpackElement (juce::XmlElement& element, Unpacking& unpacking)
    {
        bool holds = false;
        for (auto* child = element.getFirstChildElement(); child != nullptr && ! holds; child = child->getNextElement())
            holds = child->hasTagName (longTextTag);

        if (holds)
        {
            // The children are taken off the front, each in constant time,
            // and the others put back the same way: removing a holder where
            // it stands walks the list before it.
            std::vector<std::unique_ptr<juce::XmlElement>> kept;
            std::vector<std::pair<juce::String, juce::String>> values;
            std::unordered_map<std::string, size_t> valueOf;
            while (auto* first = element.getFirstChildElement())
            {
                element.removeChildElement (first, false);
                std::unique_ptr<juce::XmlElement> child (first);
                if (! child->hasTagName (longTextTag))
                {
                    kept.push_back (std::move (child));
                    continue;
                }

                const auto name = child->getStringAttribute (longTextNameKey);
                if (! isXmlName (name))
                    return undecodableText;
                // However it is stored, a chapter's text keeps to the limit
                // its other ways in keep to; its bytes as they stand are
                // never more than as an attribute.
                const bool chapterText = element.hasTagName ("Capitulo") && name == "texto";
                const auto limit = chapterText ? corvel::maxChapterTextBytes : static_cast<size_t> (maxProjectFileBytes);
                const auto* text = child->getFirstChildElement();
                const auto decoded = decodeBase64 (text != nullptr && text->isTextElement() && text->getNextElement() == nullptr
                                                       ? text->getText() : child->getAllSubText(),
                                                   limit, unpacking.bytes);
                if (decoded == Decoded::tooLong && chapterText)
                    return projectChapterTooLong;
                if (decoded != Decoded::ok || ! textguard::isValidUtf8 (unpacking.bytes.data(), unpacking.bytes.size()))
                    return undecodableText;

                auto key = name.toStdString();
                if (unpacking.names.insert (key).second && static_cast<int64_t> (unpacking.names.size()) > maxProjectNames)
                    return projectRefusalText (textguard::Refusal::tooManyNames);
                auto value = juce::String::fromUTF8 (unpacking.bytes.data(), static_cast<int> (unpacking.bytes.size()));
                // The last of holders of one name wins, as a repeated attribute would.
                if (const auto [at, added] = valueOf.emplace (std::move (key), values.size()); added)
                    values.emplace_back (name, std::move (value));
                else
                    values[at->second].second = std::move (value);
            }
            for (auto k = kept.rbegin(); k != kept.rend(); ++k)
                element.prependChildElement (k->release());
            for (auto& [name, value] : values)
                element.setAttribute (name, std::move (value));
        }

        for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
            if (! child->isTextElement())
                if (auto failure = unpackElement (*child, unpacking); ! failure.empty())
                    return failure;
        return {};
    }
}

std::string unpackLongTexts (juce::XmlElement& element)
{
    Unpacking unpacking;
    return unpackElement (element, unpacking);
}

void makeXmlWritable (juce::XmlElement& element)
{
    if (element.isTextElement())
    {
        element.setText (withoutNonXmlCharacters (element.getText()));
        return;
    }

    for (int i = element.getNumAttributes(); --i >= 0;)
    {
        const auto name = element.getAttributeName (i);
        if (! isXmlName (name))
            element.removeAttribute (name);
        else
            element.setAttribute (name, withoutNonXmlCharacters (element.getAttributeValue (i)));
    }

    for (auto* child : element.getChildIterator())
        makeXmlWritable (*child);
}

bool isLoadableBankPath (const juce::String& path)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;

    const juce::File bank (path);
    switch (platform::fileKind (bank))
    {
        case platform::FileKind::folder:
            return fenwald::isSfzBankFolder (bank); // bounded: "/" is refused, not walked
        case platform::FileKind::regularFile:
            return bank.hasFileExtension (".sf2") || bank.hasFileExtension (".sfz");
        case platform::FileKind::missing:
        case platform::FileKind::other:
            return false;
    }
    return false;
}

namespace
{
    /** True when the readers take a document written as text back whole:
        within maxBytes and every XML check of a project. */
    bool readsBack (const juce::String& text, int64_t maxBytes)
    {
        const auto bytes = text.getNumBytesAsUTF8();
        return static_cast<int64_t> (bytes) <= maxBytes
            && textguard::checkXml (text.toRawUTF8(), bytes, projectXmlLimits()) == textguard::Refusal::none;
    }

    void removeVariations (juce::XmlElement& root, int count)
    {
        for (auto* child = root.getChildByName ("Variacion"); child != nullptr && count > 0; child = root.getChildByName ("Variacion"))
        {
            root.removeChildElement (child, true);
            --count;
        }
    }

    int variationElements (const juce::XmlElement& root)
    {
        int count = 0;
        for (auto* child : root.getChildWithTagNameIterator ("Variacion"))
            count += child != nullptr ? 1 : 0;
        return count;
    }
}

bool MelvaneProcessor::saveProjectFile (const juce::File& file)
{
    projectSaveFailure.clear();
    const auto project = createProjectXml();
    auto xml = project.createXml();
    if (xml == nullptr)
        return false;

    // Outside the state lock: the tree is a copy.
    makeXmlWritable (*xml);
    packLongTexts (*xml);

    // What the readers would refuse is not written: the file on disk stays
    // as it was, and the message names what is too large.
    const auto text = xml->toString();
    if (! projectLimitFailure (project).empty() || ! readsBack (text, maxProjectFileBytes))
    {
        bool fitsWithoutVariations = false;
        if (variationElements (*xml) > 0)
        {
            removeVariations (*xml, variationElements (*xml));
            fitsWithoutVariations = readsBack (xml->toString(), maxProjectFileBytes);
        }
        projectSaveFailure = fitsWithoutVariations
            ? "No se ha guardado: con sus variaciones el proyecto pasa de lo que el programa puede volver a abrir. Borra variaciones o acorta la pieza; el archivo anterior sigue como estaba."
            : "No se ha guardado: la pieza o el capítulo pasan de lo que el programa puede volver a abrir. Acórtalos; el archivo anterior sigue como estaba.";
        return false;
    }
    const auto bytes = withCrLf (text);
    if (const auto written = writeFileAtomicallyChecked (file, bytes.data(), bytes.size()); written.failed())
    {
        projectSaveFailure = tr ("No se ha podido guardar el proyecto en ") + describeWriteFailure (file, written);
        return false;
    }
    return true;
}

void MelvaneProcessor::writeHostState (juce::MemoryBlock& destination)
{
    bool changed = false;
    {
        const StateLock lock (stateLock);
        changed = writeHostStateLocked (destination);
    }
    // Told after the lock is released: on the message thread the window's
    // hook runs at once.
    if (changed)
        notifyContentChanged (hostStateTrimmed);
}

namespace
{
    /** Removes the chapter's value name from the packed document (an
        attribute, or a long text's holder) and from the tree. */
    void removeChapterValue (juce::XmlElement& chapter, juce::ValueTree& tree, const char* name)
    {
        chapter.removeAttribute (name);
        for (auto* child = chapter.getFirstChildElement(); child != nullptr;)
        {
            auto* next = child->getNextElement();
            if (child->hasTagName (longTextTag) && child->getStringAttribute (longTextNameKey) == name)
                chapter.removeChildElement (child, true);
            child = next;
        }
        tree.removeProperty (name, nullptr);
    }
}

bool MelvaneProcessor::writeHostStateLocked (juce::MemoryBlock& destination)
{
    hostState = createProjectXml();
    auto xml = hostState.createXml();
    if (xml == nullptr)
        return false;
    packLongTexts (*xml);

    // The host cannot refuse, and a state this program's reader refuses
    // brings back nothing: what would make it unreadable is left out, the
    // oldest variations first, then the chapter's analysis, then the chapter,
    // so that the piece and the user's melody always come back. The checks
    // are the reader's (the packed document's long texts are the program's
    // own, which read back).
    const int variations = variationElements (*xml);
    int leftOut = 0;
    auto chapterLeftOut = HostStateChapter::kept;
    for (;;)
    {
        destination.reset();
        copyXmlToBinary (*xml, destination);
        const auto* text = static_cast<const char*> (destination.getData()) + 8;
        const auto length = destination.getSize() > 9 ? destination.getSize() - 9 : 0;
        const auto limitFailure = projectLimitFailure (hostState);
        const bool readable = static_cast<int64_t> (destination.getSize()) <= maxHostStateBytes
                           && textguard::checkXml (text, length, projectXmlLimits()) == textguard::Refusal::none
                           && limitFailure.empty();
        if (readable)
            break;

        // A chapter's text past its limit is the chapter's fault alone.
        const bool chapterTooLong = limitFailure == projectChapterTooLong;
        if (leftOut < variations && ! chapterTooLong)
        {
            removeVariations (*xml, 1);
            hostState.removeChild (hostState.getChildWithName ("Variacion"), nullptr);
            ++leftOut;
            // Said again by the window of whoever reads this state back.
            xml->setAttribute (variationsLeftOutKey, leftOut);
            // The rest keep their order; the one shown moves with them.
            int index = 0;
            for (auto* child : xml->getChildWithTagNameIterator ("Variacion"))
                child->setAttribute ("index", index++);
            const int active = xml->getIntAttribute ("activeVariation", -1);
            xml->setAttribute ("activeVariation", active >= 1 ? active - 1 : -1);
            hostState.setProperty ("activeVariation", active >= 1 ? active - 1 : -1, nullptr);
            continue;
        }

        auto* chapter = xml->getChildByName ("Capitulo");
        auto chapterTree = hostState.getChildWithName ("Capitulo");
        if (chapter == nullptr || chapterLeftOut == HostStateChapter::chapterLeftOut)
            break; // nothing left that a project may hold beyond the limits
        if (chapterLeftOut == HostStateChapter::kept && chapterTree.hasProperty ("analisis") && ! chapterTooLong)
        {
            // The music's plan is made from the analysis: both go.
            for (const char* name : { "analisis", "hayPlan", "musica" })
                removeChapterValue (*chapter, chapterTree, name);
            chapterLeftOut = HostStateChapter::analysisLeftOut;
            xml->setAttribute (chapterLeftOutKey, static_cast<int> (chapterLeftOut));
            continue;
        }
        xml->removeChildElement (chapter, true);
        hostState.removeChild (chapterTree, nullptr);
        chapterLeftOut = HostStateChapter::chapterLeftOut;
        xml->setAttribute (chapterLeftOutKey, static_cast<int> (chapterLeftOut));
    }

    const bool changed = hostStateVariationsLeftOut != leftOut || hostStateChapterLeftOut != chapterLeftOut;
    hostStateVariationsLeftOut = leftOut;
    hostStateChapterLeftOut = chapterLeftOut;
    return leftOut > 0 || chapterLeftOut != HostStateChapter::kept || changed;
}

bool MelvaneProcessor::loadProjectFile (const juce::File& file)
{
    projectReadFailure = "No se ha podido leer el archivo del proyecto";
    if (platform::fileKind (file) != platform::FileKind::regularFile)
        return false;
    if (file.getSize() > maxProjectFileBytes)
    {
        projectReadFailure = "El archivo de proyecto es demasiado grande.";
        return false;
    }

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return false;
    juce::MemoryBlock bytes;
    stream.readIntoMemoryBlock (bytes, static_cast<ssize_t> (maxProjectFileBytes + 1));
    if (static_cast<int64_t> (bytes.getSize()) > maxProjectFileBytes)
    {
        projectReadFailure = "El archivo de proyecto es demasiado grande.";
        return false;
    }

    // Checked, then parsed outside the state lock; only the restore takes it.
    textguard::Refusal refusal = textguard::Refusal::none;
    const auto xml = textguard::parseXmlBytes (bytes.getData(), bytes.getSize(), &refusal, projectXmlLimits());
    if (xml == nullptr)
    {
        projectReadFailure = projectRefusalText (refusal);
        return false;
    }

    // Any other XML (a picture, a score, another program's settings) would
    // read as an empty project and wipe the open one.
    if (! xml->hasTagName (projectRootTag))
    {
        projectReadFailure = "Este archivo no es un proyecto de Quillmere";
        return false;
    }
    if (auto failure = unpackLongTexts (*xml); ! failure.empty())
    {
        projectReadFailure = std::move (failure);
        return false;
    }

    if (! restoreFromProjectXml (juce::ValueTree::fromXml (*xml)))
        return false;
    notifyContentChanged (projectReplaced);
    return true;
}
