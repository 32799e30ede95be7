#include "core/ProjectFile.h"

#include "sampler/SfzFolder.h"

#include "core/MelvaneProcessor.h"
#include "core/ProjectLimits.h"
#include "export/TextFileWriter.h"
#include "language/Translation.h"
#include "platform/FileKind.h"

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

bool MelvaneProcessor::saveProjectFile (const juce::File& file)
{
    projectSaveFailure = "Error al guardar";
    auto xml = createProjectXml().createXml();
    if (xml == nullptr)
        return false;

    // Outside the state lock: the tree is a copy.
    makeXmlWritable (*xml);
    const auto bytes = withCrLf (xml->toString());
    if (const auto written = writeFileAtomicallyChecked (file, bytes.data(), bytes.size()); written.failed())
    {
        projectSaveFailure = tr ("No se ha podido guardar el proyecto en ") + describeWriteFailure (file, written);
        return false;
    }
    projectSaveFailure.clear();
    return true;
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

    if (! restoreFromProjectXml (juce::ValueTree::fromXml (*xml)))
        return false;
    notifyContentChanged (projectReplaced);
    return true;
}
