#include "core/ProjectLimits.h"

#include "core/ExportSettingsDocument.h"
#include "core/ProjectEncodings.h"
#include "core/ProjectFile.h"

#include <algorithm>
#include <limits>

namespace
{
    /** Records a Base64 text of that many characters decodes to, at most. */
    int64_t recordsIn (const juce::var& text, size_t recordBytes)
    {
        const auto characters = static_cast<int64_t> (text.toString().getNumBytesAsUTF8());
        return characters / 4 * 3 / static_cast<int64_t> (recordBytes);
    }

    /** Notes of an element: its "notes" text, or one child per note. */
    int64_t notesOf (const juce::ValueTree& element)
    {
        return element.hasProperty ("notes") ? recordsIn (element.getProperty ("notes"), noteRecordBytes)
                                             : static_cast<int64_t> (element.getNumChildren());
    }

    int64_t eventsOf (const juce::ValueTree& element)
    {
        return element.hasProperty ("data") ? recordsIn (element.getProperty ("data"), controllerRecordBytes)
                                            : static_cast<int64_t> (element.getNumChildren());
    }

    constexpr const char* tooMuch = "El proyecto no se puede leer: pide más secciones, compases o notas de las que el programa admite.";
}

textguard::XmlLimits projectXmlLimits() noexcept
{
    textguard::XmlLimits limits;
    limits.maxAttributeBytes = maxProjectAttributeBytes;
    limits.maxElements = maxProjectElements;
    limits.maxAttributes = maxProjectAttributes;
    limits.maxNames = maxProjectNames;
    // Long escaped values of documents written before their texts moved to
    // elements read as those do, in linear time (unpackLongTexts puts them back).
    limits.longValueTag = longTextTag;
    limits.longValueNameKey = longTextNameKey;
    limits.longValueBytes = static_cast<size_t> (longTextMinChars);
    return limits;
}

void clampNotes (std::vector<ScoreNote>& notes, int32_t ppq)
{
    const int64_t scaled = static_cast<int64_t> (maxNoteEndTick) * std::max (1, ppq) / 480;
    const auto lastTick = static_cast<int32_t> (std::min<int64_t> (scaled, std::numeric_limits<int32_t>::max() - 1));
    for (auto& n : notes)
    {
        n.pitch = juce::jlimit (0, 127, n.pitch);
        n.velocity = juce::jlimit (0, 127, n.velocity);
        n.start = juce::jlimit (0, lastTick - 1, n.start);
        n.length = juce::jlimit (1, lastTick - n.start, n.length);
    }
}

std::string projectLimitFailure (const juce::ValueTree& project)
{
    if (project.hasProperty ("formEdit"))
    {
        // Items of fewer than five fields are skipped on reading, so a few
        // more items than sections are allowed before the text is parsed.
        const auto text = project.getProperty ("formEdit").toString();
        if (text.retainCharacters (";").length() >= 4 * maxProjectSections)
            return tooMuch;
        const Form structure = formFromText (text, maxProjectBars);
        int64_t bars = 0;
        for (const auto& s : structure.sections)
            bars += s.bars;
        if (structure.sections.size() > static_cast<size_t> (maxProjectSections) || bars > maxProjectBars)
            return tooMuch;
        // One scale per section of the piece.
        const auto scales = project.getProperty ("escalasObra").toString();
        if (scales.length() > 0 && scales.retainCharacters (",").length() >= maxProjectSections)
            return tooMuch;
    }

    int64_t notes = 0, events = 0, importedNotes = 0;
    int32_t importedTracks = 0;
    for (const auto& child : project)
    {
        if (child.hasType ("Melody"))
        {
            if (child.hasProperty ("bars") && leadingInt (child.getProperty ("bars").toString()) > maxProjectBars)
                return tooMuch;
            notes += notesOf (child);
        }
        else if (child.hasType ("Part"))
            notes += notesOf (child);
        else if (child.hasType ("CCs"))
            events += eventsOf (child);
        else if (child.hasType ("ImportedPart"))
        {
            ++importedTracks;
            importedNotes += notesOf (child);
        }
        else if (child.hasType ("Capitulo") && child.hasProperty ("texto"))
        {
            // Escaped, a byte takes at least one byte: only a long text is measured.
            const auto text = child.getProperty ("texto").toString();
            static_assert (corvel::maxChapterTextBytes == size_t { 16 } << 20, "the message names 16 MB");
            if (text.getNumBytesAsUTF8() > corvel::maxChapterTextBytes / 10
                && corvel::savedTextBytes (text.toStdString()) > corvel::maxChapterTextBytes)
                return projectChapterTooLong;
        }
        else if (child.hasType ("Variacion"))
            for (const auto& list : child)
            {
                if (list.hasType ("VParte"))
                    notes += recordsIn (list.getProperty ("notes"), noteRecordBytes);
                else if (list.hasType ("VCC"))
                    events += recordsIn (list.getProperty ("data"), controllerRecordBytes);
            }
    }
    if (importedTracks > maxImportedTracks || importedNotes > maxImportedNotes
        || notes + importedNotes > maxProjectNotes || events > maxProjectControllerEvents)
        return tooMuch;
    return {};
}

std::string projectRefusalText (textguard::Refusal refusal)
{
    switch (refusal)
    {
        case textguard::Refusal::notUtf8:          return "El proyecto no se puede leer: no es texto UTF-8.";
        case textguard::Refusal::declaration:      return "El proyecto no se puede leer: su XML declara un tipo de documento o entidades.";
        case textguard::Refusal::tooDeep:          return "El proyecto no se puede leer: su XML anida demasiados niveles.";
        case textguard::Refusal::attributeTooLong:
        case textguard::Refusal::tooLarge:         return "El proyecto no se puede leer: es demasiado grande.";
        case textguard::Refusal::unsupported:      return "El proyecto no se puede leer: su XML no es válido.";
        case textguard::Refusal::tooManyNames:     return "El proyecto no se puede leer: usa más nombres distintos de elementos y atributos de los que el programa admite.";
        case textguard::Refusal::none:
        case textguard::Refusal::malformed:        return {};
    }
    return {};
}
