#include "engine/AnalysisReport.h"

#include "language/Translation.h"

#include <algorithm>

namespace
{
    // Columns are counted in characters (code points), not bytes, so "Guía"
    // lines up with "Guia"; a text as wide as its column or wider is still
    // followed by one space, so a name never runs into its count.
    constexpr int labelColumn = 18;     // characters before a criterion's bar
    constexpr int nameColumn = 12;      // characters before a part's note count, at least
    constexpr int countColumn = 6;      // characters of a note count and its spaces

    juce::String spaces (int count) { return juce::String::repeatedString (" ", std::max (count, 0)); }

    /** The spaces that take a text of this many characters to the column, at least one. */
    juce::String padding (const juce::String& shown, int column) { return spaces (std::max (column - shown.length(), 1)); }

    /** Text in the interface language, as UTF-8. */
    juce::String t (const char* spanish) { return juce::String::fromUTF8 (translate (spanish)); }

    /** The part table's name in the interface language, or "parte " and the index. */
    juce::String reportPartName (int32_t part, const std::vector<PartInfo>& table)
    {
        if (part >= 0 && static_cast<size_t> (part) < table.size())
            return t (table[static_cast<size_t> (part)].name.toRawUTF8());
        return t ("parte ") + juce::String (part);
    }

    juce::String report (size_t partCount, const OrchestrationScores& scores, const Form& form, const std::vector<PartStats>& stats)
    {
        const auto table = partTable();
        juce::String text = t ("\nANALISIS\nPuntuacion por criterio:\n");

        const std::pair<const char*, double> criteria[] = {
            { "claridad", scores.clarity }, { "densidad", scores.density }, { "equilibrio registro", scores.registerBalance },
            { "cobertura", scores.coverage }, { "articulacion", scores.articulation }, { "desarrollo", scores.development },
            { "polifonia", scores.polyphony }, { "familias", scores.families },
        };
        for (const auto& [label, value] : criteria)
        {
            const auto shown = t (label);
            text << "  " << shown << padding (shown, labelColumn) << scoreBar (value) << "\n";
        }

        text << t ("\nPartes (") << juce::String (static_cast<int64_t> (partCount)) << "):\n";

        if (! stats.empty())
        {
            // One column for every count: as wide as the longest name shown needs.
            int countStart = nameColumn;
            for (size_t i = 0; i < stats.size(); ++i)
                if (stats[i].noteCount > 0)
                    countStart = std::max (countStart, reportPartName (static_cast<int32_t> (i), table).length() + 1);

            int64_t totalNotes = 0;
            int32_t lowest = 127, highest = 0, silent = 0;
            bool anyPlaying = false;
            for (size_t i = 0; i < stats.size(); ++i)
            {
                const auto& st = stats[i];
                if (st.noteCount <= 0)
                {
                    ++silent;
                    continue;
                }
                const auto name = reportPartName (static_cast<int32_t> (i), table);
                const juce::String count (st.noteCount);
                text << "  " << name << padding (name, countStart) << count << padding (count, countColumn)
                     << t ("notas  ") << st.lowestPitch << "-" << st.highestPitch
                     << "  vel " << st.lowestVelocity << "-" << st.highestVelocity;
                if (st.outOfRange)
                    text << t ("  FUERA DE RANGO ") << st.rangeLow << "-" << st.rangeHigh;
                else if (st.narrowRegister)
                    text << t ("  (registro estrecho)");
                if (st.flatDynamics)
                    text << t ("  (dinamica plana)");
                text << "\n";

                totalNotes += st.noteCount;
                lowest = anyPlaying ? std::min (lowest, st.lowestPitch) : st.lowestPitch;
                highest = anyPlaying ? std::max (highest, st.highestPitch) : st.highestPitch;
                anyPlaying = true;
            }
            if (totalNotes > 0)
                text << t ("  total: ") << juce::String (totalNotes) << t (" notas, registro global ")
                     << lowest << "-" << highest << "\n";
            if (silent > 0)
                text << "  " << silent << t (" partes sin notas en esta orquestacion\n");
        }

        juce::String warnings;
        if (scores.clarity < 0.62)
            warnings << t ("  · poca claridad: demasiadas voces en el mismo registro que la guia\n");
        if (scores.polyphony > 0.78)
            warnings << t ("  · polifonia alta: la textura puede saturar en un tutti\n");
        if (scores.polyphony < 0.3)
            warnings << t ("  · polifonia baja: mucha sibizacion, prueba la textura balanced\n");
        if (scores.development < 0.55)
            warnings << t ("  · poco contraste entre secciones: las transformaciones apenas se notan\n");
        if (scores.registerBalance < 0.55)
            warnings << t ("  · desequilibrio de registro: falta grave o falta agudo\n");
        if (scores.families < 0.55)
            warnings << t ("  · familias incompletas: varias capas no entran nunca\n");
        if (scores.coverage < 0.55)
            warnings << t ("  · cobertura baja: pocas entradas y salidas reales de partes\n");
        for (const auto& section : form.sections)
            if (section.soloPart >= 0)
                warnings << t ("  · seccion ") << juce::String::fromUTF8 (section.name.c_str())
                         << t (" en solo: solo suena ") << reportPartName (section.soloPart, table) << "\n";

        if (warnings.isNotEmpty())
            text << t ("\nAvisos:\n") << warnings;
        return text;
    }
}

juce::String writeAnalysisReport (const std::vector<std::vector<ScoreNote>>& parts, const OrchestrationScores& scores,
                                  const Form& form, const std::vector<PartStats>& stats)
{
    return report (parts.size(), scores, form, stats);
}

juce::String writeAnalysisReport (const PartNoteLists& parts, const OrchestrationScores& scores,
                                  const Form& form, const std::vector<PartStats>& stats)
{
    return report (parts.size(), scores, form, stats);
}
