// Splitting, moving and merging scenes.

#include "book/SceneEditing.h"

#include <gtest/gtest.h>

#include <functional>

using namespace corvel;

namespace
{
    // Sets the range and, optionally, summary, characters and place; every other field keeps its
    // default.
    Escena scene (int32_t desde, int32_t hasta, std::string summary = {}, std::vector<std::string> characters = {}, std::string place = {})
    {
        Escena s;
        s.desde = desde;
        s.hasta = hasta;
        s.resumen = std::move (summary);
        s.personajes = std::move (characters);
        s.lugar = std::move (place);
        return s;
    }

    using Range = std::pair<int32_t, int32_t>;
    // Reduces scenes to (desde, hasta) pairs so a case can state the expected layout briefly.
    std::vector<Range> rangesOf (const std::vector<Escena>& scenes)
    {
        std::vector<Range> out;
        for (const auto& s : scenes)
            out.emplace_back (s.desde, s.hasta);
        return out;
    }
}

TEST (SceneEditing, FollowsTheEdgeTable)
{
    // Three adjacent scenes cover paragraphs 0..12 without gaps; each case edits its own copy.
    const std::vector<Escena> three { scene (0, 3, "a"), scene (4, 9, "b"), scene (10, 12, "c") };
    struct Case
    {
        const char* name;
        std::function<bool (std::vector<Escena>&)> edit;
        bool changed;
        std::vector<Range> ranges;
    };
    // A split must fall after the scene's first paragraph and within its end. A moved boundary
    // must stay after the previous scene's first paragraph and no later than the scene's own last
    // paragraph, and the previous scene takes up the difference (moving scene 1 to 1 leaves 0..0).
    // Merging needs a scene with a next one.
    const Case cases[] = {
        { "split at the scene's own first paragraph", [] (auto& s) { return splitSceneAt (s, 1, 4); }, false, {} },
        { "split beyond the scene's end", [] (auto& s) { return splitSceneAt (s, 1, 10); }, false, {} },
        { "split a scene index outside the list", [] (auto& s) { return splitSceneAt (s, 3, 11); }, false, {} },
        { "split 4..9 at 9", [] (auto& s) { return splitSceneAt (s, 1, 9); }, true, { { 0, 3 }, { 4, 8 }, { 9, 9 }, { 10, 12 } } },
        { "move the boundary of scene 0", [] (auto& s) { return Analisis::moveSceneBoundary (s, 0, 2); }, false, {} },
        { "move scene 2's boundary to scene 1's first paragraph", [] (auto& s) { return Analisis::moveSceneBoundary (s, 2, 4); }, false, {} },
        { "move scene 2's boundary to its own last paragraph", [] (auto& s) { return Analisis::moveSceneBoundary (s, 2, 12); }, true, { { 0, 3 }, { 4, 11 }, { 12, 12 } } },
        { "move scene 1's boundary back", [] (auto& s) { return Analisis::moveSceneBoundary (s, 1, 1); }, true, { { 0, 0 }, { 1, 9 }, { 10, 12 } } },
        { "move past the end of the list", [] (auto& s) { return Analisis::moveSceneBoundary (s, 3, 11); }, false, {} },
        { "merge the last scene", [] (auto& s) { return mergeSceneWithNext (s, 2); }, false, {} },
        { "merge a negative index", [] (auto& s) { return mergeSceneWithNext (s, -1); }, false, {} },
        { "merge the first two", [] (auto& s) { return mergeSceneWithNext (s, 0); }, true, { { 0, 9 }, { 10, 12 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto scenes = three;
        // A refused edit must leave the whole list equal to the original, so an edit may not
        // change anything before it decides to refuse.
        EXPECT_EQ (c.edit (scenes), c.changed);
        if (c.changed)
            EXPECT_EQ (rangesOf (scenes), c.ranges);
        else
            EXPECT_EQ (scenes, three);
    }
}

TEST (SceneEditing, SplitCopiesEveryField)
{
    auto s = scene (4, 9, "resumen", { "Ana" }, "Toledo");
    s.valencia = -0.5;
    s.receta = "suspense";
    s.modo = "menor";
    std::vector<Escena> scenes { s };
    // Splitting 4..9 at 6 gives 4..5 and a second scene equal to the original in every field
    // except desde = 6.
    ASSERT_TRUE (splitSceneAt (scenes, 0, 6));
    auto expected = s;
    expected.desde = 6;
    EXPECT_EQ (scenes[1], expected);
    EXPECT_EQ (scenes[0].hasta, 5);
}

TEST (SceneEditing, MergeJoinsSummariesNamesAndPlace)
{
    struct Case
    {
        const char* name;
        Escena a, b;
        std::string summary;
        std::vector<std::string> characters;
        std::string place;
    };
    // Summaries: an identical one is kept once, an empty first takes the second, and otherwise the
    // two are joined by a space. Names are merged in order without repeats, compared
    // case-sensitively, and kept to at most three. The place comes from the first scene unless it
    // is empty.
    const Case cases[] = {
        { "same summary kept once", scene (0, 1, "x"), scene (2, 3, "x"), "x", {}, "" },
        { "empty summary takes the next", scene (0, 1, ""), scene (2, 3, "y"), "y", {}, "" },
        { "two summaries joined by a space", scene (0, 1, "x"), scene (2, 3, "y"), "x y", {}, "" },
        { "new names appended", scene (0, 1, "", { "A", "B" }), scene (2, 3, "", { "B", "C" }), "", { "A", "B", "C" }, "" },
        { "case differs: another name, still at most three", scene (0, 1, "", { "A", "B" }), scene (2, 3, "", { "a", "C" }), "", { "A", "B", "a" }, "" },
        { "place kept, or taken when empty", scene (0, 1, "", {}, "Toledo"), scene (2, 3, "", {}, "Madrid"), "", {}, "Toledo" },
        { "place taken", scene (0, 1), scene (2, 3, "", {}, "Madrid"), "", {}, "Madrid" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The first scene's valence and recipe must survive the merge unchanged, while the end
        // comes from the second scene (3).
        auto a = c.a;
        a.valencia = 0.7;
        a.receta = "amor";
        std::vector<Escena> scenes { a, c.b };
        ASSERT_TRUE (mergeSceneWithNext (scenes, 0));
        ASSERT_EQ (scenes.size(), 1u);
        EXPECT_EQ (scenes[0].hasta, 3);
        EXPECT_EQ (scenes[0].resumen, c.summary);
        EXPECT_EQ (scenes[0].personajes, c.characters);
        EXPECT_EQ (scenes[0].lugar, c.place);
        EXPECT_EQ (scenes[0].valencia, 0.7);
        EXPECT_EQ (scenes[0].receta, "amor");
    }
}
