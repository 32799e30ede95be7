#pragma once

#include <cstddef>

/** The editor's vector artwork: 17 SVG texts of our own, rasterised once by
    the look and feel at the sizes given here. */
namespace editorArtwork
{
    struct Picture
    {
        const char* svg;   ///< UTF-8 SVG text
        int width;         ///< size the picture is rendered at, pixels
        int height;
    };

    constexpr int numPictures = 17;

    /** In image order: 0 background, 1 logo, 2 group frame, 3..6 button
        normal / over / pressed / on, 7 combo body, 8 combo arrow, 9 front tab,
        10 back tab, 11 slider thumb, 12 slider track, 13 track fill,
        14 text-editor background, 15 tick box, 16 tick mark. */
    const Picture& picture (int index) noexcept;
}
