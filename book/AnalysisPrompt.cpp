#include "book/AnalysisPrompt.h"

#include "book/CharacterRanking.h"
#include "book/MoodPresets.h"
#include "language/Translation.h"
#include "language/TranslationTable.h"

#include <cstring>

namespace corvel
{

namespace
{
    struct ExampleMember
    {
        const char* key;
        const char* value;
        int spacesBeforeComment; ///< 0: no comment
        const char* comment;
    };

    /** The fixed texts of one prompt language. */
    struct PromptTexts
    {
        const char* role;
        const char* scenes;
        const char* answerOnly;
        const char* exampleTone;
        ExampleMember members[12];
        const char* commentsNote;
        const char* segmentBefore;
        const char* segmentOf;
        const char* segmentAfter;
        const char* earlierSummary;
        const char* namesSentence;
        const char* knownNames;
        const char* rulesBefore;
        const char* rulesAfter;
        const char* recipes;
        const char* title;
        const char* textHeading;
        const char* cutNote;
    };

    const PromptTexts spanish {
        "Eres un compositor de música para cine y un lector atento. Vas a analizar un capítulo de una novela para componer la música ambiental que suene mientras alguien lo lee.",
        "Divide el capítulo en ESCENAS: tramos de párrafos seguidos con una misma atmósfera emocional. Empieza una escena nueva cuando cambie el lugar, el tiempo, el punto de vista o, sobre todo, la emoción. Normalmente salen entre 3 y 12 escenas; no hagas escenas de un solo párrafo salvo que el cambio sea muy marcado.",
        "Responde SOLO con un objeto JSON, sin texto antes ni después, con este esquema:",
        "\"una frase sobre la atmósfera de todo el capítulo\"",
        {
            { "desde", "1", 12, "primer párrafo de la escena (numeración de abajo)" },
            { "hasta", "6", 12, "último párrafo, incluido" },
            { "resumen", "\"qué pasa, en una frase\"", 0, nullptr },
            { "valencia", "-0.4", 6, "de -1 (triste, amenazante) a 1 (alegre, luminosa)" },
            { "activacion", "0.3", 5, "de 0 (calma) a 1 (agitación, acción)" },
            { "tension", "0.5", 8, "de 0 (reposo) a 1 (clímax dramático)" },
            { "ritmo", "\"lento\"", 7, "lento, medio o rapido: el ritmo de la acción" },
            { "ambiente", "\"bosque de noche, lluvia\"", 0, nullptr },
            { "modo", "\"menor\"", 8, "mayor o menor" },
            { "receta", "\"suspense\"", 3, "una de las recetas de la lista de abajo" },
            { "personajes", "[\"Marta\", \"el capitán\"]", 2, "quién lleva la escena, el principal primero (3 como mucho; [] si nadie)" },
            { "lugar", "\"el puerto\"", 3, "dónde pasa, con un nombre corto" },
        },
        "(Los comentarios con // son solo explicación: no los escribas en tu respuesta. Escribe las claves y los valores de ritmo y modo tal como aparecen aquí, sin tildes.)",
        "El capítulo es largo y se analiza por tramos: este es el tramo ",
        " de ",
        ". Analiza solo los párrafos de este tramo, numerados desde 1. ",
        "Lo que ha pasado antes en el capítulo, para que sigas el hilo (no lo analices):",
        "Cada personaje y cada lugar tendrá su propio tema musical, que vuelve cada vez que aparece: llámalos SIEMPRE igual, con su nombre más corto y reconocible (\"Marta\", no \"Marta Ruiz\" ni \"la joven\").",
        " Estos ya han salido en el libro; si aparecen, usa exactamente estos nombres (los lugares llevan @ delante, que no debes escribir): ",
        "Reglas: las escenas van en orden, son contiguas y cubren TODOS los párrafos, del 1 al ",
        ", sin huecos ni solapes. La tensión debe reflejar el arco del capítulo: dónde crece, dónde estalla y dónde se relaja.",
        "Recetas (elige para cada escena la que mejor sirva a lo que se siente en ella; escribe la clave tal cual):",
        "Título del capítulo: ",
        "Texto del capítulo, con los párrafos numerados",
        " (los largos están recortados)",
    };

    const PromptTexts english {
        "You are a film composer and an attentive reader. You are going to analyse a chapter of a novel to compose the ambient music that plays while someone reads it.",
        "Divide the chapter into SCENES: runs of consecutive paragraphs with the same emotional atmosphere. Start a new scene when the place, the time, the point of view or, above all, the emotion changes. There are usually between 3 and 12 scenes; do not make one-paragraph scenes unless the change is very marked.",
        "Answer ONLY with a JSON object, with no text before or after it, following this schema:",
        "\"one sentence about the atmosphere of the whole chapter\"",
        {
            { "desde", "1", 12, "first paragraph of the scene (numbering below)" },
            { "hasta", "6", 12, "last paragraph, included" },
            { "resumen", "\"what happens, in one sentence\"", 0, nullptr },
            { "valencia", "-0.4", 6, "from -1 (sad, threatening) to 1 (joyful, bright)" },
            { "activacion", "0.3", 5, "from 0 (calm) to 1 (agitation, action)" },
            { "tension", "0.5", 8, "from 0 (rest) to 1 (dramatic climax)" },
            { "ritmo", "\"lento\"", 7, "lento (slow), medio (medium) or rapido (fast): the pace of the action" },
            { "ambiente", "\"forest at night, rain\"", 0, nullptr },
            { "modo", "\"menor\"", 8, "mayor (major) or menor (minor)" },
            { "receta", "\"suspense\"", 3, "one of the recipes in the list below" },
            { "personajes", "[\"Martha\", \"the captain\"]", 2, "who carries the scene, the main one first (3 at most; [] if nobody)" },
            { "lugar", "\"the harbour\"", 3, "where it happens, with a short name" },
        },
        "(The // comments are only explanations: do not write them in your answer. Write the keys and the values of ritmo, modo and receta exactly as they appear here, in Spanish, without accents; write tono_general, resumen, ambiente, personajes and lugar in English.)",
        "The chapter is long and is analysed in parts: this is part ",
        " of ",
        ". Analyse only the paragraphs of this part, numbered from 1. ",
        "What has happened before in the chapter, so you can follow the thread (do not analyse it):",
        "Every character and every place will have its own musical theme, which returns whenever it appears: ALWAYS call them the same, with their shortest recognisable name (\"Martha\", not \"Martha Ruiz\" or \"the young woman\").",
        " These have already appeared in the book; if they appear, use exactly these names (places carry an @ in front, which you must not write): ",
        "Rules: the scenes are in order, contiguous, and cover ALL the paragraphs, from 1 to ",
        ", with no gaps or overlaps. The tension must follow the arc of the chapter: where it grows, where it breaks out and where it relaxes.",
        "Recipes (choose for each scene the one that best serves what is felt in it; write the key exactly as it is):",
        "Chapter title: ",
        "Text of the chapter, with numbered paragraphs",
        " (the long ones are cut)",
    };

    /** The English row of a Spanish text, whatever the interface language:
        the English prompt is English even when the interface is Spanish. */
    const char* englishOf (const char* spanishText)
    {
        for (size_t i = 0; i < translationTableSize; ++i)
            if (std::strcmp (translationTable[i].spanish, spanishText) == 0)
                return translationTable[i].english;
        return spanishText;
    }

    std::string exampleObject (const PromptTexts& texts)
    {
        std::string out = "{\n  \"tono_general\": ";
        out += texts.exampleTone;
        out += ",\n  \"escenas\": [\n    {\n";
        const size_t count = sizeof (texts.members) / sizeof (texts.members[0]);
        for (size_t i = 0; i < count; ++i)
        {
            const auto& m = texts.members[i];
            out += std::string ("      \"") + m.key + "\": " + m.value;
            if (i + 1 < count)
                out += ',';
            if (m.comment != nullptr)
                out += std::string (static_cast<size_t> (m.spacesBeforeComment), ' ') + "// " + m.comment;
            out += '\n';
        }
        out += "    }\n  ]\n}\n";
        return out;
    }

    std::string build (const TextoCapitulo& chapter, const PromptOptions& options, const PromptTexts& texts, bool inEnglish)
    {
        std::string out;
        out += texts.role;
        out += "\n\n";
        out += texts.scenes;
        out += "\n\n";
        out += texts.answerOnly;
        out += '\n';
        out += exampleObject (texts);
        out += texts.commentsNote;
        out += "\n\n";

        if (options.tramos > 1)
        {
            out += texts.segmentBefore + std::to_string (options.tramo) + texts.segmentOf + std::to_string (options.tramos)
                 + texts.segmentAfter;
            if (! options.resumen_previo.empty())
                out += std::string (texts.earlierSummary) + "\n" + options.resumen_previo + "\n";
            out += '\n';
        }

        out += texts.namesSentence;
        if (! options.nombres.empty())
        {
            out += texts.knownNames;
            for (size_t i = 0; i < options.nombres.size() && i < maxKnownNames; ++i)
            {
                if (i > 0)
                    out += ", ";
                out += cappedName (options.nombres[i]);
            }
            out += '.';
        }
        out += "\n\n";

        out += texts.rulesBefore + std::to_string (chapter.parrafos.size()) + texts.rulesAfter;
        out += "\n\n";

        out += texts.recipes;
        out += '\n';
        for (const auto& preset : moodPresets())
            out += std::string ("- ") + preset.key + ": " + (inEnglish ? englishOf (preset.description) : preset.description) + "\n";
        out += '\n';

        if (! chapter.titulo.empty())
            out += texts.title + chapter.titulo + "\n\n";

        out += texts.textHeading;
        if (options.recorte > 0)
            out += texts.cutNote;
        out += ":\n\n";
        out += numberedParagraphs (chapter, options);
        return out;
    }

    std::string cutParagraph (const std::string& text, int32_t recorte)
    {
        if (recorte <= 0 || text.size() <= static_cast<size_t> (recorte))
            return text;
        size_t cut = static_cast<size_t> (recorte);
        while (cut > 0 && (static_cast<unsigned char> (text[cut]) & 0xc0) == 0x80)
            --cut;
        const size_t space = text.rfind (' ', cut);
        if (space != std::string::npos && space > cut / 2)
            cut = space;
        return text.substr (0, cut) + " [...]";
    }
}

std::string numberedParagraphs (const TextoCapitulo& chapter, const PromptOptions& options)
{
    std::string out;
    size_t number = 1;
    for (const auto& paragraph : chapter.parrafos)
    {
        if (paragraph.separador != 0)
            out += "* * *\n";
        out += "[" + std::to_string (number++) + "] " + cutParagraph (paragraph.texto, options.recorte) + "\n\n";
    }
    return out;
}

std::string buildAnalysisPromptEnglish (const TextoCapitulo& chapter, const PromptOptions& options)
{
    return build (chapter, options, english, true);
}

std::string buildAnalysisPrompt (const TextoCapitulo& chapter, const PromptOptions& options)
{
    if (getLanguage() == 1)
        return buildAnalysisPromptEnglish (chapter, options);
    return build (chapter, options, spanish, false);
}

} // namespace corvel
