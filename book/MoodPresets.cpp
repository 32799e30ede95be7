/*
 * Holds the mood presets and three ways to reach one: by index, by name or synonym, or by emotion
 * values. recipeSlug reduces a name to lowercase with underscores. The slug is compared with each
 * preset's key and slugged label first, then with the synonym prefixes in table order.
 * moodPresetForEmotion maps valence, activation and tension to a preset index through fixed
 * thresholds. The preset list is built once on first use and then only read.
 */
#include "book/MoodPresets.h"

#include <algorithm>

namespace corvel
{

namespace
{
    // A name prefix and the index of the preset it resolves to.
    struct Synonym
    {
        const char* prefix;
        int32_t index;
    };

    // Searched in this order; a name that begins with the prefix resolves.
    constexpr Synonym synonyms[] = {
        { "romance", 0 }, { "romantica", 0 }, { "ternura", 0 }, { "melancolia", 1 }, { "drama", 1 },
        { "duelo", 1 }, { "misterio", 2 }, { "tension", 2 }, { "terror", 2 }, { "accion", 3 },
        { "persecucion", 3 }, { "batalla", 4 }, { "lucha", 4 }, { "heroico", 5 }, { "aventura", 5 },
        { "triunfo", 5 }, { "oscuro", 6 }, { "magia", 7 }, { "magico", 7 }, { "sobrenatural", 8 },
        { "humor", 9 }, { "comico", 9 }, { "esperanza", 10 }, { "inspiracion", 10 }, { "calma", 10 },
        { "trailer", 11 }, { "epica", 11 }, { "love", 0 }, { "tender", 0 }, { "sad", 1 },
        { "grief", 1 }, { "mystery", 2 }, { "threat", 2 }, { "horror", 2 }, { "action", 3 },
        { "chase", 3 }, { "fight", 4 }, { "battle", 4 }, { "hero", 5 }, { "adventure", 5 },
        { "villain", 6 }, { "dark", 6 }, { "evil", 6 }, { "fantasy", 7 }, { "magic", 7 },
        { "wonder", 7 }, { "grandeur", 8 }, { "majest", 8 }, { "sublime", 8 }, { "comedy", 9 },
        { "funny", 9 }, { "humour", 9 }, { "inspir", 10 }, { "hope", 10 }, { "epic", 11 },
    };
    // Pins the table at 55 entries, so adding or removing a synonym also needs this count changed.
    static_assert (sizeof (synonyms) / sizeof (synonyms[0]) == 55);

    // The position in this list is the index that synonyms and moodPresetForEmotion return, so
    // reordering entries changes what those numbers select.
    std::vector<MoodPreset> buildPresets()
    {
        // key, label, description, tempo min/max, metre, scale, harmonic rhythm, energy cap,
        // style, tonic, phrasing, figure, theme/pad/bass parts, progression, chromatic, pedal, doubled
        return {
            { "amor", "Amor", "ternura, intimidad, enamoramiento, reencuentro, nostalgia dulce",
              60, 92, 4, 4, 0, 4, 4, 2, 5, 0, 1, { 1, 14, 11, 18 }, { 12, 13 }, { 15 }, { 0, 5, 4, 3 }, false, false, false },
            { "tristeza", "Tristeza", "duelo, pérdida, soledad, melancolía, despedida, recuerdo doloroso",
              50, 80, 4, 4, 1, 4, 4, 2, 2, 1, 1, { 18, 11, 2, 14 }, { 12, 13, 20 }, { 15, 3 }, { 0, 3, 4, 0, 0, 5, 3, 4 }, false, false, false },
            { "suspense", "Suspense", "amenaza, misterio, inquietud, algo que acecha, espera tensa, investigación",
              60, 90, 4, 4, 8, 8, 3, 4, 9, 3, 2, { 2, 0 }, { 11, 13 }, { 15, 3, 20 }, { 0, 0, 1, 0 }, false, true, false },
            { "accion_media", "Acción media", "persecución, huida, prisa, discusión acalorada, tensión que crece",
              96, 124, 4, 4, 1, 4, 4, 4, 2, 2, 3, { 4 }, { 6 }, { 15 }, { 0, 5, 2, 6 }, false, false, false },
            { "accion_alta", "Acción alta", "pelea, batalla, explosión, caos, peligro inminente, clímax violento",
              120, 150, 7, 8, 8, 4, 5, 4, 2, 2, 3, { 5, 4 }, { 6 }, { 15, 7, 17 }, { 0, 1, 5, 4 }, false, false, false },
            { "heroe", "Héroe", "valor, hazaña, decisión heroica, triunfo, el protagonista se levanta",
              108, 128, 4, 4, 6, 4, 5, 8, 2, 0, 3, { 4, 5, 11 }, { 12, 13, 6 }, { 15, 7 }, { 0, 6, 3, 0 }, false, false, false },
            { "villano", "Villano", "antagonista, crueldad, poder oscuro, presencia malvada, traición",
              84, 110, 4, 4, 2, 4, 5, 4, 0, 0, 6, { 6, 4, 20 }, { 13, 3, 22 }, { 15, 7, 17 }, { 0, 1, 0, 5 }, false, false, false },
            { "fantasia", "Fantasía", "magia, maravilla, lugar encantado, sueño, descubrimiento, infancia",
              66, 96, 3, 4, 7, 3, 4, 3, 3, 0, 1, { 21, 0, 2, 19 }, { 12, 13, 23 }, { 15 }, { 0, 4, 8, 3 }, true, false, false },
            { "grandeza", "Grandeza", "revelación, lo sobrenatural, lo sagrado, paisajes inmensos, trascendencia",
              60, 84, 4, 4, 0, 8, 5, 8, 2, 1, 0, { 4, 5 }, { 6, 13, 23, 22 }, { 15, 7 }, { 0, 8, 5, 0 }, true, false, true },
            { "comedia", "Comedia", "humor, enredo, travesura, situación ridícula, ligereza",
              108, 140, 4, 4, 7, 4, 4, 11, 5, 4, 4, { 3, 2, 1, 19 }, {}, { 15, 7 }, { 0, 4, 0, 4, 0, 3, 4, 0 }, false, false, false },
            { "inspirador", "Inspirador", "esperanza, superación, calma luminosa, amanecer, reconciliación",
              72, 100, 4, 4, 0, 4, 4, 10, 2, 0, 5, { 11, 0, 4 }, { 12, 13, 14, 23 }, { 15 }, { 0, 5, 3, 4 }, false, false, false },
            { "epico", "Épico", "gran batalla, destino, momento culminante, ejércitos, fin de un mundo",
              84, 112, 4, 4, 1, 4, 5, 8, 2, 1, 3, { 4, 5 }, { 6, 23, 22 }, { 15, 7, 17 }, { 0, 5, 2, 6 }, false, false, false },
        };
    }

    bool startsWith (const std::string& text, const char* prefix)
    {
        return text.rfind (prefix, 0) == 0;
    }

    // Maps the byte that follows a 0xC3 lead byte to the plain letter listed here. Any other byte
    // gives 0, and recipeSlug then drops the pair.
    char plainLetterOf (unsigned char second) noexcept
    {
        switch (second)
        {
            case 0x81: case 0xa1: return 'a';
            case 0x89: case 0xa9: return 'e';
            case 0x8d: case 0xad: return 'i';
            case 0x91: case 0xb1: return 'n';
            case 0x93: case 0xb3: return 'o';
            case 0x9a: case 0x9c: case 0xba: case 0xbc: return 'u';
            default: return 0;
        }
    }
}

const std::vector<MoodPreset>& moodPresets()
{
    static const std::vector<MoodPreset> presets = buildPresets(); // thread-safe one-time initialisation
    return presets;
}

const MoodPreset& moodPresetAt (int32_t index)
{
    // An out-of-range index clamps to the first or last preset instead of failing; for example, -3
    // gives preset 0.
    return moodPresets()[static_cast<size_t> (std::clamp (index, 0, moodPresetCount - 1))];
}

// ASCII capitals are lowercased, spaces and hyphens become underscores, and 0xC3 pairs are folded.
// Every other byte passes through unchanged, including a 0xC3 at the very end.
std::string recipeSlug (const std::string& name)
{
    std::string slug;
    for (size_t i = 0; i < name.size(); ++i)
    {
        const auto c = static_cast<unsigned char> (name[i]);
        if (c == ' ' || c == '-')
            slug += '_';
        else if (c == 0xc3 && i + 1 < name.size())
        {
            if (const char plain = plainLetterOf (static_cast<unsigned char> (name[++i])))
                slug += plain;
        }
        else
            slug += (c >= 'A' && c <= 'Z') ? static_cast<char> (c - 'A' + 'a') : static_cast<char> (c);
    }
    // Strips leading and trailing underscores, so " Acción media " becomes "_accion_media_" and
    // then "accion_media". A slug made only of underscores becomes empty.
    const size_t last = slug.find_last_not_of ('_');
    slug.erase (last == std::string::npos ? 0 : last + 1);
    slug.erase (0, slug.find_first_not_of ('_'));
    return slug;
}

bool findMoodPresetByName (const std::string& name, int32_t& index)
{
    const auto slug = recipeSlug (name);
    // An empty slug matches nothing, and index is left untouched.
    if (slug.empty())
        return false;

    const auto& presets = moodPresets();
    // Exact key or label matches win over synonyms. "Acción alta" resolves to preset 4 here,
    // before the "accion" synonym could send it to 3.
    for (int32_t i = 0; i < moodPresetCount; ++i)
    {
        const auto& preset = presets[static_cast<size_t> (i)];
        if (slug == preset.key || slug == recipeSlug (preset.label))
        {
            index = i;
            return true;
        }
    }
    // The first synonym in table order whose prefix starts the slug wins; "sadness" takes "sad".
    for (const auto& synonym : synonyms)
    {
        if (startsWith (slug, synonym.prefix))
        {
            index = synonym.index;
            return true;
        }
    }
    return false;
}

// Tests run in order and the first that holds decides, so only presets 0-5 and 10 are ever
// returned. For example, v=0.5, a=0.65, t=0.5 gives 5, and v=-0.2, a=0.4, t=0.6 gives 2.
int32_t moodPresetForEmotion (double v, double a, double t)
{
    if (t > 0.75 && a > 0.7)
        return 4;
    if (a > 0.6)
        return v > 0.3 ? 5 : 3;
    if (t > 0.55 && v < 0.0)
        return 2;
    if (v < -0.3)
        return 1;
    if (v > 0.35 && a < 0.45)
        return 0;
    if (v > 0.2)
        return 10;
    // Mildly negative valence (-0.3 to -0.1) still picks 1. Everything left, including neutral
    // values, falls through to 10.
    if (v < -0.1)
        return 1;
    return 10;
}

} // namespace corvel
