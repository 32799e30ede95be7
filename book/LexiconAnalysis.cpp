/*
 * Estimates scene moods for a chapter without AI. Three stem lists count bright, dark and action
 * words, and punctuation counts sentences and exclamations. analyseWithoutAi splits the paragraphs
 * into scenes at separator paragraphs, or by accumulated reading time when there are none, and
 * hands each paragraph range to estimateMoodFromText. That function turns the counts into valence,
 * activation and tension, a tempo word and a summary. It then picks a mood preset through
 * moodPresetForEmotion and stores the preset's key and mode.
 */
#include "book/LexiconAnalysis.h"

#include "book/ChapterPlan.h"
#include "book/MoodPresets.h"
#include "language/Translation.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace corvel
{

namespace
{
    /** Reading time that a scene gathers before the next one starts, in a
        chapter without scene-break lines. */
    constexpr double secondsPerScene = 120.0;

    /** Summaries are the scene's first words. */
    constexpr int32_t summaryWords = 10;

    // Stems match as word prefixes, so a short stem such as "bes" or "luz" also takes every longer
    // word that starts with it.
    constexpr const char* bright[] = {
        "alegr", "feliz", "felic", "risa", "rieron", "sonri", "amor", "amab", "luz", "lumin", "soleado", "calid",
        "abraz", "beso", "bes", "paz", "dulc", "esperanz", "suav", "bonit", "hermos", "bell", "gozo", "celebr",
        "fiesta", "jugar", "jueg", "tiern", "confian", "triunf", "victori", "libre", "libert", "canci", "bail",
        "brill", "primaver", "flor", "agradec", "ilusi",
        "happ", "joy", "laugh", "smil", "love", "kind", "light", "sunn", "warm", "hug", "kiss", "peace", "sweet",
        "hope", "gentl", "beautif", "pretty", "celebrat", "party", "play", "tender", "trust", "triumph", "victor",
        "free", "song", "danc", "shin", "spring", "flower", "grate",
    };

    // Some stems ("sangr", "grit", "golpe", "rabia", "furia") are also in the action list, so one
    // word can raise both the dark and the action counts.
    constexpr const char* dark[] = {
        "muert", "muri", "morir", "sangr", "llor", "lagrim", "trist", "dolor", "duel", "mied", "terror", "horror",
        "oscur", "sombr", "frio", "soledad", "perd", "angust", "grit", "odio", "odi", "rabia", "furia", "culpa",
        "verguenz", "amenaz", "peligr", "herid", "cadaver", "tumba", "funeral", "silencio", "vaci", "desesper",
        "pesadill", "traicion", "cruel", "golpe",
        "death", "dead", "dying", "blood", "cried", "crying", "tears", "sad", "pain", "grief", "griev", "fear",
        "afraid", "dark", "shadow", "cold", "lonel", "lost", "anguish", "scream", "hate", "hatred", "rage", "fury",
        "guilt", "shame", "threat", "danger", "wound", "corpse", "grave", "tomb", "silence", "empt", "despair",
        "nightmare", "betray",
    };

    constexpr const char* action[] = {
        "corr", "grit", "golpe", "dispar", "explo", "huy", "hui", "persegu", "lucha", "pelea", "ataca", "ataq",
        "salt", "empuj", "chill", "estall", "rapid", "prisa", "repente", "subito", "temblor", "tembl", "panico",
        "furia", "rabia", "sangr", "arma", "cuchill", "pistol", "fuego", "incend", "choc", "caer", "cay",
        "running", "ran", "shout", "shot", "shoot", "flee", "fled", "chase", "fight", "attack", "jump", "push",
        "yell", "burst", "hurr", "sudden", "trembl", "shak", "panic", "weapon", "knife", "gun", "fire", "burn",
        "crash",
    };

    /** The one stem that must be the whole word: "ran" would take "random" and "ranch". */
    constexpr const char* wholeWordStem = "ran";

    // The array length is taken at compile time, so adding or removing a stem needs no count kept
    // by hand.
    template <size_t N>
    StemList listOf (const char* const (&stems)[N]) noexcept { return { stems, N }; }

    // A word counts once per list, however many of the list's stems it matches.
    int32_t count (const std::vector<std::string>& words, StemList list)
    {
        return static_cast<int32_t> (std::count_if (words.begin(), words.end(),
                                                    [&] (const std::string& w) { return matchesStems (w, list); }));
    }
}

StemList brightStems() noexcept { return listOf (bright); }
StemList darkStems() noexcept   { return listOf (dark); }
StemList actionStems() noexcept { return listOf (action); }

bool matchesStems (const std::string& word, StemList list)
{
    for (size_t i = 0; i < list.count; ++i)
    {
        const std::string stem = list.stems[i];
        // rfind at position 0 only tests for a prefix, so "alegr" takes both "alegria" and
        // "alegre".
        if (stem == wholeWordStem ? word == stem : word.rfind (stem, 0) == 0)
            return true;
    }
    return false;
}

Escena estimateMoodFromText (const TextoCapitulo& chapter, int32_t first, int32_t last)
{
    Escena scene;
    scene.desde = first;
    scene.hasta = last;

    // Indices outside the chapter read nothing rather than past its end.
    const auto paragraphCount = static_cast<int32_t> (chapter.parrafos.size());
    std::string joined;
    // Clamping makes a range wholly outside the chapter, or one with first > last, leave joined
    // empty. The trailing space keeps the last word of one paragraph from fusing with the first
    // word of the next.
    for (int32_t i = std::max (first, 0); i <= std::min (last, paragraphCount - 1); ++i)
        joined += chapter.parrafos[static_cast<size_t> (i)].texto + " ";

    const auto words = splitWords (joined);
    // n is at least 1, so the ratios below never divide by zero. An empty range gives zero counts,
    // a valence of 0 and a base activation of 0.25.
    const double n = static_cast<double> (std::max<size_t> (words.size(), 1));
    const int32_t brightCount = count (words, brightStems());
    const int32_t darkCount = count (words, darkStems());
    const int32_t actionCount = count (words, actionStems());

    const auto sentences = std::count_if (joined.begin(), joined.end(), [] (char c) { return c == '.' || c == '?' || c == '!'; });
    const auto exclamations = std::count (joined.begin(), joined.end(), '!');

    // tanh maps the net density into -1..1. For example, 100 words with 3 bright and 1 dark give
    // tanh(0.02*40) = tanh(0.8) ≈ 0.66.
    scene.valencia = std::tanh ((brightCount - darkCount) / n * 40.0);
    // Adds 0.15 when the average sentence is under ten words. For example, 100 words over 12
    // sentences average about 8.3 words.
    const double shortSentences = n / static_cast<double> (std::max<std::ptrdiff_t> (sentences, 1)) < 10.0 ? 0.15 : 0.0;
    // For example, 100 words with 2 action words, one '!' and long sentences give 0.5 + 0.25 + 0.2
    // = 0.95. The clamp caps denser text at 1.
    scene.activacion = std::clamp (actionCount / n * 25.0 + 0.25 + static_cast<double> (exclamations) / n * 20.0 + shortSentences, 0.0, 1.0);
    // Only negative valence adds tension, and the floor is 0.2. For example, valence -0.5 and
    // activation 0.4 give 0.2 + 0.2 + 0.2 = 0.6.
    scene.tension = std::clamp (std::max (-scene.valencia, 0.0) * 0.4 + scene.activacion * 0.5 + 0.2, 0.0, 1.0);
    scene.ritmo = scene.activacion > 0.6 ? "rapido" : (scene.activacion < 0.3 ? "lento" : "medio");
    // The summary comes only from the range's first paragraph, so it stays empty when first lies
    // outside the chapter.
    if (first >= 0 && first < paragraphCount)
        scene.resumen = firstWords (chapter.parrafos[static_cast<size_t> (first)].texto, summaryWords);
    const auto& recipe = moodPresetAt (moodPresetForEmotion (scene.valencia, scene.activacion, scene.tension));
    scene.receta = recipe.key;
    // The recipe's own mode, so the scene's scale stays the recipe's and the
    // written analysis names a mode its schema allows.
    scene.modo = isMinorLikeScale (recipe.scale) ? "menor" : "mayor";
    return scene;
}

Analisis analyseWithoutAi (const TextoCapitulo& chapter)
{
    Analisis analysis;
    const auto& paragraphs = chapter.parrafos;
    if (paragraphs.empty())
    {
        analysis.error = translate ("El capítulo no tiene párrafos.");
        return analysis;
    }

    // Paragraph 0 always opens a scene, and each later paragraph with a nonzero separador opens
    // another.
    std::vector<int32_t> starts { 0 };
    for (size_t i = 1; i < paragraphs.size(); ++i)
        if (paragraphs[i].separador != 0)
            starts.push_back (static_cast<int32_t> (i));

    // The time fallback runs only when no separator was found. A paragraph opens a new scene once
    // the time before it reaches 120 seconds. For example, durations 70, 60, 30 start a scene at
    // the third paragraph, and its 30 seconds begin the next sum.
    if (starts.size() == 1)
    {
        double sum = 0.0;
        for (size_t i = 0; i < paragraphs.size(); ++i)
        {
            if (i > 0 && sum >= secondsPerScene)
            {
                starts.push_back (static_cast<int32_t> (i));
                sum = 0.0;
            }
            sum += paragraphs[i].duracion_lectura;
        }
    }

    for (size_t s = 0; s < starts.size(); ++s)
    {
        // Each scene ends just before the next start, and the last scene runs to the final
        // paragraph, so the scenes cover every paragraph once.
        const int32_t last = s + 1 < starts.size() ? starts[s + 1] - 1 : static_cast<int32_t> (paragraphs.size()) - 1;
        analysis.escenas.push_back (estimateMoodFromText (chapter, starts[s], last));
    }
    analysis.ok = true;
    analysis.tono_general = translate ("Análisis sin IA (léxico y puntuación)");
    return analysis;
}

} // namespace corvel
