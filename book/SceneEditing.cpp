/*
 * Edits a chapter's scene list in place while keeping the desde..hasta paragraph ranges
 * contiguous. Each function returns false and leaves the list unchanged on a bad index or
 * paragraph.
 */
#include "book/SceneEditing.h"

#include <algorithm>

namespace corvel
{

bool splitSceneAt (std::vector<Escena>& escenas, int32_t index, int32_t p)
{
    if (index < 0 || static_cast<size_t> (index) >= escenas.size())
        return false;
    auto& scene = escenas[static_cast<size_t> (index)];
    // p must lie in (desde, hasta]: a scene 10..20 split at 15 becomes 10..14 and 15..20, and p =
    // 10 is refused.
    if (! (scene.desde < p && p <= scene.hasta))
        return false;

    // The new scene copies every other field of the scene it came from.
    Escena copy = scene;
    copy.desde = p;
    scene.hasta = p - 1;
    escenas.insert (escenas.begin() + index + 1, std::move (copy));
    return true;
}

bool Analisis::moveSceneBoundary (std::vector<Escena>& escenas, int32_t i, int32_t p)
{
    if (i <= 0 || static_cast<size_t> (i) >= escenas.size())
        return false;
    auto& before = escenas[static_cast<size_t> (i - 1)];
    auto& scene = escenas[static_cast<size_t> (i)];
    // Both scenes keep at least one paragraph; with 5..9 and 10..20, p may run from 6 to 20.
    if (! (before.desde < p && p <= scene.hasta))
        return false;
    before.hasta = p - 1;
    scene.desde = p;
    return true;
}

bool mergeSceneWithNext (std::vector<Escena>& escenas, int32_t i)
{
    if (i < 0 || static_cast<size_t> (i) + 1 >= escenas.size())
        return false;
    auto& a = escenas[static_cast<size_t> (i)];
    const auto& b = escenas[static_cast<size_t> (i) + 1];

    a.hasta = b.hasta;
    // Summaries are joined with a space unless they are the same.
    if (! b.resumen.empty() && b.resumen != a.resumen)
        a.resumen = a.resumen.empty() ? b.resumen : a.resumen + " " + b.resumen;
    // The reader keeps three names a scene; so does a merge, so a merged
    // analysis that is saved and read back gives the same plan.
    for (const auto& name : b.personajes)
    {
        if (a.personajes.size() >= maxSceneCharacters)
            break;
        if (std::find (a.personajes.begin(), a.personajes.end(), name) == a.personajes.end())
            a.personajes.push_back (name);
    }
    // Takes the second scene's place only when the first has none.
    if (a.lugar.empty())
        a.lugar = b.lugar;

    // Erased last, because b refers into the vector and is invalid after the erase.
    escenas.erase (escenas.begin() + i + 1);
    return true;
}

} // namespace corvel
