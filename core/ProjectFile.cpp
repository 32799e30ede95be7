#include "core/ProjectFile.h"

#include "sampler/SfzFolder.h"

#include "core/MelvaneProcessor.h"
#include "core/ProjectLimits.h"
#include "export/TextFileWriter.h"
#include "language/Translation.h"
#include "core/StateLock.h"
#include "platform/FileKind.h"
#include "textguard/TextGuard.h"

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

void unpackLongTexts (juce::XmlElement& element)
{
    for (auto* child = element.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();
        if (child->hasTagName (longTextTag))
        {
            const auto name = child->getStringAttribute (longTextNameKey);
            juce::MemoryOutputStream bytes;
            if (isXmlName (name) && juce::Base64::convertFromBase64 (bytes, child->getAllSubText().trim())
                && textguard::isValidUtf8 (static_cast<const char*> (bytes.getData()), bytes.getDataSize()))
                element.setAttribute (name, juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()),
                                                                    static_cast<int> (bytes.getDataSize())));
            element.removeChildElement (child, true);
        }
        else if (! child->isTextElement())
        {
            unpackLongTexts (*child);
        }
        child = next;
    }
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

bool MelvaneProcessor::writeHostStateLocked (juce::MemoryBlock& destination)
{
    hostState = createProjectXml();
    auto xml = hostState.createXml();
    if (xml == nullptr)
        return false;
    packLongTexts (*xml);

    // The host cannot refuse: what would make the state unreadable is left
    // out, the oldest variations first, so that the piece, the user's
    // melody and the chapter always come back.
    const int variations = variationElements (*xml);
    int leftOut = 0;
    for (;;)
    {
        destination.reset();
        copyXmlToBinary (*xml, destination);
        const auto* text = static_cast<const char*> (destination.getData()) + 8;
        const auto length = destination.getSize() > 9 ? destination.getSize() - 9 : 0;
        const bool readable = static_cast<int64_t> (destination.getSize()) <= maxHostStateBytes
                           && textguard::checkXml (text, length, projectXmlLimits()) == textguard::Refusal::none;
        if (readable || leftOut == variations)
            break;
        removeVariations (*xml, 1);
        ++leftOut;
        // Said again by the window of whoever reads this state back.
        xml->setAttribute (variationsLeftOutKey, leftOut);
        // The rest keep their order; the one shown moves with them.
        int index = 0;
        for (auto* child : xml->getChildWithTagNameIterator ("Variacion"))
            child->setAttribute ("index", index++);
        const int active = xml->getIntAttribute ("activeVariation", -1);
        xml->setAttribute ("activeVariation", active >= 1 ? active - 1 : -1);
    }

    const bool changed = hostStateVariationsLeftOut != leftOut;
    hostStateVariationsLeftOut = leftOut;
    return leftOut > 0 || changed;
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
    unpackLongTexts (*xml);

    if (! restoreFromProjectXml (juce::ValueTree::fromXml (*xml)))
        return false;
    notifyContentChanged (projectReplaced);
    return true;
}
