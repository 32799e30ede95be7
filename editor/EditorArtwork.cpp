/*
 * Holds the editor's vector artwork as SVG texts in raw string literals and a table that pairs
 * each text with the pixel size it is drawn at. The only way in is editorArtwork::picture, which
 * looks an entry up by index in that table. The table's order is the contract with callers: it
 * must follow the index list in the header, and each width and height must repeat the width and
 * height attributes of its own SVG.
 */
#include "editor/EditorArtwork.h"

#include <juce_core/juce_core.h>

namespace
{
    // The stage: dark gradient, warm glow low in the middle, red curtains at
    // both sides, a floor from y 712 with its gold line, a few gold dots.
    const char* const background = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="680" height="800" viewBox="0 0 680 800">
<defs>
<linearGradient id="sky" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#1b1f2a"/><stop offset="1" stop-color="#0a0c11"/></linearGradient>
<radialGradient id="glow" cx="340" cy="640" r="300" gradientUnits="userSpaceOnUse"><stop offset="0" stop-color="#c9a227" stop-opacity="0.22"/><stop offset="1" stop-color="#c9a227" stop-opacity="0"/></radialGradient>
<linearGradient id="curtainL" x1="0" y1="0" x2="1" y2="0"><stop offset="0" stop-color="#4a0d12"/><stop offset="1" stop-color="#1c0508" stop-opacity="0"/></linearGradient>
<linearGradient id="curtainR" x1="1" y1="0" x2="0" y2="0"><stop offset="0" stop-color="#4a0d12"/><stop offset="1" stop-color="#1c0508" stop-opacity="0"/></linearGradient>
<linearGradient id="floor" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#15120c"/><stop offset="1" stop-color="#070809"/></linearGradient>
</defs>
<rect width="680" height="800" fill="url(#sky)"/>
<rect width="680" height="800" fill="url(#glow)"/>
<path d="M0 0 H70 C55 200 80 420 60 712 H0 Z" fill="url(#curtainL)"/>
<path d="M680 0 H610 C625 200 600 420 620 712 H680 Z" fill="url(#curtainR)"/>
<rect y="712" width="680" height="88" fill="url(#floor)"/>
<rect y="712" width="680" height="1.5" fill="#c9a227" fill-opacity="0.55"/>
<g fill="#c9a227" fill-opacity="0.18"><circle cx="120" cy="90" r="1.5"/><circle cx="250" cy="160" r="1"/><circle cx="420" cy="70" r="1.5"/><circle cx="560" cy="190" r="1"/><circle cx="180" cy="330" r="1"/><circle cx="500" cy="380" r="1.5"/><circle cx="330" cy="260" r="1"/><circle cx="90" cy="560" r="1"/><circle cx="600" cy="520" r="1"/></g>
</svg>)svg";

    // A quill crossing a staff, in gold strokes.
    const char* const logo = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="96" height="96" viewBox="0 0 96 96">
<defs><linearGradient id="gold" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#fff1c2"/><stop offset="0.5" stop-color="#e0c04a"/><stop offset="1" stop-color="#8a6d2b"/></linearGradient></defs>
<g fill="none" stroke="url(#gold)" stroke-linecap="round">
<path d="M12 54 H84 M12 64 H84 M12 74 H84" stroke-width="2.5"/>
<path d="M22 86 C38 60 56 34 84 10 C70 34 56 52 30 78" stroke-width="4"/>
<circle cx="40" cy="64" r="7" stroke-width="4"/>
</g>
</svg>)svg";

    // The frame's outer rounded rectangle is filled at 0.94 opacity, so what lies beneath shows
    // faintly through it. A second, inset outline at low opacity draws a thin inner line.
    const char* const groupFrame = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="240" height="140" viewBox="0 0 240 140">
<rect x="1" y="1" width="238" height="138" rx="12" fill="#14171f" fill-opacity="0.94" stroke="#5a4d24" stroke-width="1.5"/>
<rect x="4" y="4" width="232" height="132" rx="10" fill="none" stroke="#c9a227" stroke-opacity="0.2" stroke-width="1"/>
</svg>)svg";

    // The four button states share one 160 by 34 canvas and one rounded rectangle at the same
    // coordinates. They differ only in gradient stops, stroke colour and the opacity of the light
    // band across the top half.
    const char* const buttonNormal = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="160" height="34" viewBox="0 0 160 34">
<defs><linearGradient id="b" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#343a49"/><stop offset="1" stop-color="#242833"/></linearGradient></defs>
<rect x="1" y="1" width="158" height="32" rx="7" fill="url(#b)" stroke="#4a4433" stroke-width="1.2"/>
<rect x="3" y="2.5" width="154" height="12" rx="6" fill="#ffffff" fill-opacity="0.05"/>
</svg>)svg";

    const char* const buttonOver = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="160" height="34" viewBox="0 0 160 34">
<defs><linearGradient id="b" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#3e4657"/><stop offset="1" stop-color="#2c3240"/></linearGradient></defs>
<rect x="1" y="1" width="158" height="32" rx="7" fill="url(#b)" stroke="#8a6d2b" stroke-width="1.2"/>
<rect x="3" y="2.5" width="154" height="12" rx="6" fill="#ffffff" fill-opacity="0.07"/>
</svg>)svg";

    // The pressed state is the only button state without the top light band, so it looks sunk
    // rather than raised.
    const char* const buttonPressed = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="160" height="34" viewBox="0 0 160 34">
<defs><linearGradient id="b" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#1e222b"/><stop offset="1" stop-color="#191c24"/></linearGradient></defs>
<rect x="1" y="1" width="158" height="32" rx="7" fill="url(#b)" stroke="#c9a227" stroke-width="1.2"/>
</svg>)svg";

    const char* const buttonOn = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="160" height="34" viewBox="0 0 160 34">
<defs><linearGradient id="b" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#7e6620"/><stop offset="1" stop-color="#4e3e12"/></linearGradient></defs>
<rect x="1" y="1" width="158" height="32" rx="7" fill="url(#b)" stroke="#e0c04a" stroke-width="1.2"/>
<rect x="3" y="2.5" width="154" height="12" rx="6" fill="#ffffff" fill-opacity="0.08"/>
</svg>)svg";

    const char* const comboBody = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="160" height="30" viewBox="0 0 160 30">
<defs><linearGradient id="c" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#262b38"/><stop offset="1" stop-color="#1d2029"/></linearGradient></defs>
<rect x="1" y="1" width="158" height="28" rx="7" fill="url(#c)" stroke="#4a5062" stroke-width="1.2"/>
</svg>)svg";

    // A downward triangle whose flat side runs along the top edge and whose point sits at the
    // bottom centre.
    const char* const comboArrow = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="14" height="9" viewBox="0 0 14 9">
<path d="M1 1 H13 L7 8 Z" fill="#c9a227"/>
</svg>)svg";

    // A 4-pixel gold bar along the bottom edge is what tells the front tab apart from the flat
    // back tab below.
    const char* const tabFront = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="140" height="30" viewBox="0 0 140 30">
<defs><linearGradient id="t" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#343a49"/><stop offset="1" stop-color="#242833"/></linearGradient></defs>
<rect x="1" y="1" width="138" height="28" rx="7" fill="url(#t)" stroke="#4a4433" stroke-width="1.2"/>
<rect x="8" y="25" width="124" height="4" rx="2" fill="#c9a227"/>
</svg>)svg";

    const char* const tabBack = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="140" height="30" viewBox="0 0 140 30">
<rect x="1" y="1" width="138" height="28" rx="7" fill="#1b1e26" stroke="#2a2e3a" stroke-width="1.2"/>
</svg>)svg";

    // The gradient's centre lies above and left of the circle's centre, so the thumb's highlight
    // falls on its upper left.
    const char* const sliderThumb = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">
<defs><radialGradient id="k" cx="8" cy="7" r="11" gradientUnits="userSpaceOnUse"><stop offset="0" stop-color="#fff1c2"/><stop offset="0.55" stop-color="#c9a227"/><stop offset="1" stop-color="#7a5f1c"/></radialGradient></defs>
<circle cx="10" cy="10" r="8.5" fill="url(#k)" stroke="#5c4612" stroke-width="1.5"/>
</svg>)svg";

    // The track and the fill use the same 40 by 10 rounded rectangle, so the fill fits exactly
    // inside the track outline when both are drawn at one size.
    const char* const sliderTrack = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="10" viewBox="0 0 40 10">
<rect x="0.5" y="0.5" width="39" height="9" rx="4.5" fill="#0e1116" stroke="#3a3f52" stroke-width="1"/>
</svg>)svg";

    const char* const sliderFill = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="10" viewBox="0 0 40 10">
<defs><linearGradient id="f" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#f5e2a0"/><stop offset="1" stop-color="#c9a227"/></linearGradient></defs>
<rect x="0.5" y="0.5" width="39" height="9" rx="4.5" fill="url(#f)"/>
</svg>)svg";

    const char* const textEditor = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="40" viewBox="0 0 200 40">
<rect x="0.5" y="0.5" width="199" height="39" rx="6" fill="#151821" stroke="#4a5062" stroke-width="1"/>
</svg>)svg";

    // The box and the mark share a 16 by 16 canvas, so the mark lands inside the box when both are
    // drawn at the same origin.
    const char* const tickBox = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
<rect x="0.75" y="0.75" width="14.5" height="14.5" rx="4" fill="#1d2029" stroke="#8a6d2b" stroke-width="1.5"/>
</svg>)svg";

    const char* const tickMark = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
<path d="M3.5 8.5 L6.8 11.8 L12.8 4.2" fill="none" stroke="#f0d67a" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/>
</svg>)svg";

    // The array bound numPictures makes extra initialisers a compile error. If there were too few,
    // the remaining entries would be zero-initialised, with a null svg and a size of 0 by 0.
    const editorArtwork::Picture pictures[editorArtwork::numPictures] =
    {
        { background, 680, 800 },
        { logo, 96, 96 },
        { groupFrame, 240, 140 },
        { buttonNormal, 160, 34 },
        { buttonOver, 160, 34 },
        { buttonPressed, 160, 34 },
        { buttonOn, 160, 34 },
        { comboBody, 160, 30 },
        { comboArrow, 14, 9 },
        { tabFront, 140, 30 },
        { tabBack, 140, 30 },
        { sliderThumb, 20, 20 },
        { sliderTrack, 40, 10 },
        { sliderFill, 40, 10 },
        { textEditor, 200, 40 },
        { tickBox, 16, 16 },
        { tickMark, 16, 16 },
    };
}

// The returned reference is to static storage, so it stays valid for the whole run of the program.
const editorArtwork::Picture& editorArtwork::picture (int index) noexcept
{
    // The index is clamped into 0..numPictures-1 rather than rejected. For example, -3 returns the
    // background (entry 0) and 40 returns the tick mark (entry 16); no index ever reads outside
    // the table.
    return pictures[juce::jlimit (0, numPictures - 1, index)];
}
