// The text that replaces the orchestration report when a chapter's music is
// composed: lengths, tonic, one line per scene and the chords of each scene.

#include "book/SesionLibro.h"

#include "book/Motifs.h"
#include "engine/Arithmetic.h"
#include "engine/NoteNames.h"
#include "engine/Scales.h"

namespace corvel
{
namespace
{
    // Caps the transform names listed per scene; a longer list is cut and ends with an ellipsis.
    constexpr size_t motifKindsShown = 8;

    // Indexed by a section's energy clamped to 0..6, so energy 0 prints "auto" and 9 prints "ff".
    const char* const dynamicWords[7] = { "auto", "pp", "p", "mp", "mf", "f", "ff" };

    juce::String utf8 (const std::string& text)
    {
        // Every name taken from the plan or the session passes through here, so its bytes are read
        // as UTF-8.
        return juce::String::fromUTF8 (text.c_str());
    }

    template <typename List>
    bool holds (const List& list, size_t i)
    {
        // The per-scene lists may be shorter than the section list; an index past their end reads
        // as absent instead of out of range.
        return i < list.size();
    }

    juce::String scaleName (int32_t scale)
    {
        // An index outside the names gives an empty string, so the line shows a blank scale
        // instead of failing.
        const auto names = scaleNames();
        if (scale < 0 || scale >= static_cast<int32_t> (names.size()))
            return {};
        return names[static_cast<size_t> (scale)];
    }

    juce::String themesOf (const ChapterPlan& plan, size_t i)
    {
        // The clause starts with ", " and is empty when the scene has no lead theme. A lead
        // starting with '@' is a place and prints without the marker.
        if (! holds (plan.leadThemes, i) || plan.leadThemes[i].empty())
            return {};

        const auto& lead = plan.leadThemes[i];
        juce::String text (", ");
        if (lead.front() == '@')
            text << tr ("tema del lugar: ") << utf8 (lead.substr (1));
        else
            text << tr ("tema de ") << utf8 (lead);

        if (holds (plan.otherThemes, i) && ! plan.otherThemes[i].empty())
        {
            juce::StringArray others;
            for (const auto& name : plan.otherThemes[i])
                others.add (utf8 (name));
            text << tr (" (se turna con ") << others.joinIntoString (", ") << ")";
        }
        // More than one character is required, so an entry holding only the '@' marker is skipped.
        if (holds (plan.placeThemes, i) && plan.placeThemes[i].size() > 1)
            text << ", " << tr ("contracanto del lugar: ") << utf8 (plan.placeThemes[i].substr (1));
        return text;
    }

    // Joins scene i's transform names with arrows; ten kinds print eight names and an ellipsis.
    juce::String motifsOf (const std::vector<std::vector<int32_t>>& motifs, size_t i)
    {
        if (! holds (motifs, i) || motifs[i].empty())
            return {};
        juce::StringArray names;
        for (size_t k = 0; k < motifs[i].size() && k < motifKindsShown; ++k)
            names.add (tr (motifTransformName (motifs[i][k]).c_str()));
        juce::String text = tr ("; el motivo: ") + names.joinIntoString (juce::String::fromUTF8 (" → "));
        if (motifs[i].size() > motifKindsShown)
            text << juce::String::fromUTF8 (" …");
        return text;
    }
}

juce::String describeChapterMusic (const SesionLibro& session)
{
    const auto& plan = session.plan;
    juce::String text;
    // The title falls back to the session name when empty. The header gives the rounded reading
    // and music seconds, and the tonic named in the home scale's mode.
    text << (session.capitulo.titulo.empty() ? session.nombre : utf8 (session.capitulo.titulo)) << "\n";
    text << tr ("Lectura ") << roundHalfAway (plan.readingSeconds) << " s, "
         << tr ("música ") << roundHalfAway (plan.musicSeconds) << " s. "
         << tr ("Tónica ") << tr (keyTonicWords (plan.tonic, isMinorMode (plan.homeScale))) << ".\n\n";

    const auto& sections = plan.form.sections;
    for (size_t i = 0; i < sections.size(); ++i)
    {
        const auto& section = sections[i];
        text << utf8 (section.name) << ": " << section.bars << (section.bars == 1 ? tr (" compás de ") : tr (" compases de ")) << section.timeNumerator << "/"
             << section.timeDenominator << tr (" a ") << section.tempo << tr (" bpm, ");
        // Falls back to the home scale when sceneScales is shorter than the section list.
        text << scaleName (holds (plan.sceneScales, i) ? plan.sceneScales[i] : plan.homeScale);
        text << ", " << dynamicWords[juce::jlimit (0, 6, section.energy)];
        // Any nonzero offset prints the same climax phrase, whatever its size.
        if (section.keyOffset != 0)
            text << tr (", un tono arriba (clímax)");
        text << themesOf (plan, i);
        text << motifsOf (session.motivosEscena, i);
        text << "\n";
    }

    // The chords block appears only when scene harmonies exist; each line gives name, bars, key
    // and chords joined by " - ".
    if (! session.acordesEscena.empty())
    {
        text << "\n" << tr ("Acordes de cada escena:") << "\n";
        for (const auto& harmony : session.acordesEscena)
        {
            juce::StringArray chords;
            for (const auto& chord : harmony.chords)
                chords.add (chord);
            text << utf8 (harmony.name) << " (" << harmony.bars << "c, " << tr (keyTonicName (harmony.key, harmony.minor))
                 << "): " << chords.joinIntoString (" - ") << "\n";
        }
    }
    return text;
}

} // namespace corvel
