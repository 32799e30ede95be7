#include "engine/ChordFigures.h"

#include "engine/DrumPatterns.h"
#include "engine/NoteHelpers.h"
#include "engine/PitchPlacement.h"

namespace
{
    using namespace arrangedPart;

    void near (PartNoteLists& parts, const ChordFrame& c, int32_t part, int32_t pc, int32_t ref, int32_t lo, int32_t hi,
               int64_t length, int32_t velocity)
    {
        addNearNote (parts, part, pc, ref, lo, hi, c.start, length, velocity);
    }

    void timpaniOnRoot (PartNoteLists& parts, const ChordFrame& c, int32_t ref, int32_t lo, int32_t hi,
                        int64_t length, int32_t velocity)
    {
        addArrangedNote (parts, timpani, snapTimpaniPitch (nearestPitch (c.root, ref, lo, hi)), c.start, length, velocity);
    }

    void harpArpeggio (PartNoteLists& parts, const ChordFrame& c)
    {
        const int32_t tones[] = { c.root, c.third, c.fifth, c.seventh };
        const int64_t L = c.length;
        for (int64_t i = 0; i < 4; ++i)
            addNearNote (parts, harp, tones[i], static_cast<int32_t> (60 + 4 * i), 40, 88, c.start + i * L / 4, L / 4, 70);
    }
}

void writeWoodwindFigure (PartNoteLists& parts, const ChordFrame& c)
{
    const int64_t L = c.length;
    switch (c.style)
    {
        case 1:
            if (c.bar % 2 == 0 && c.atBarStart)
            {
                near (parts, c, bassoons, c.root, 50, 36, 62, 480, 62);
                near (parts, c, horns, c.third, 62, 45, 72, 480, 60);
                near (parts, c, flutes, c.root, 80, 70, 90, 480, 68);
                near (parts, c, oboes, c.fifth, 76, 65, 88, 480, 64);
            }
            if (c.loud && c.atBarStart)
            {
                near (parts, c, trumpets, c.fifth, 70, 58, 82, 480, 85);
                near (parts, c, trombones, c.root, 48, 30, 60, 480, 84);
            }
            break;
        case 5:
            if (c.loud && c.atBarStart)
            {
                near (parts, c, flutes, c.root, 82, 70, 92, 480, 80);
                near (parts, c, trumpets, c.fifth, 70, 58, 80, 480, 80);
            }
            else if (c.atBarStart)
            {
                near (parts, c, bassoons, c.root, 50, 38, 60, 480, 62);
            }
            break;
        case 6:
            if (c.atBarStart && c.dynamic >= 1)
            {
                near (parts, c, flutes, c.root, 80, 70, 90, 480, 70);
                near (parts, c, bassoons, c.root, 52, 40, 64, 240, 66);
            }
            if (c.loud && c.atBarStart)
            {
                near (parts, c, trumpets, c.fifth, 70, 58, 80, 480, 82);
                near (parts, c, horns, c.third, 62, 45, 72, 480, 80); // the horns of the ensemble join the loud bars
            }
            break;
        case 7:
            if (c.loud && c.atBarStart)
            {
                near (parts, c, flutes, c.root, 82, 72, 92, L, 78);
                near (parts, c, horns, c.third, 60, 46, 70, L, 74);
            }
            if (c.dynamic == 1 && c.atBarStart)
                near (parts, c, flutes, c.root, 80, 70, 90, 480, 66);
            break;
        case 8:
            near (parts, c, bassoons, c.root, 48, 34, 60, L, c.loud ? 95 : 80);
            near (parts, c, horns, c.third, 60, 44, 70, L, c.loud ? 96 : 82);
            near (parts, c, flutes, c.root, 82, 70, 94, L, c.loud ? 98 : 78);
            near (parts, c, oboes, c.fifth, 78, 64, 90, L, c.loud ? 96 : 76);
            break;
        case 9:
            near (parts, c, flutes, c.root, 80, 68, 90, L, c.loud ? 96 : 84);
            near (parts, c, bassoons, c.root, 50, 38, 62, 420, 72);
            near (parts, c, horns, c.third, 60, 46, 70, L, c.loud ? 92 : 78);
            break;
        case 10:
            if (c.dynamic >= 1)
            {
                if (c.atBarStart)
                {
                    near (parts, c, flutes, c.root, 78, 68, 88, L, 66);
                    near (parts, c, oboes, c.fifth, 74, 62, 84, L, 62);
                }
                near (parts, c, horns, c.third, 58, 46, 68, L, 64);
            }
            break;
        case 11:
            near (parts, c, flutes, c.root, 82, 72, 92, 360, 76);
            near (parts, c, oboes, c.fifth, 77, 65, 88, 360, 74);
            near (parts, c, bassoons, c.root, 52, 40, 64, 240, 72);
            if (c.loud)
                near (parts, c, trumpets, c.fifth, 70, 58, 82, 480, 86);
            if (c.loud && c.atBarStart)
                near (parts, c, horns, c.third, 62, 45, 72, 480, 80); // the horns of the ensemble join the loud bars
            break;
        default:
        {
            // Impressionist flutes colour the chord with its seventh.
            const int32_t fluteTone = c.style == 3 && c.hasSeventh ? c.seventh : c.root;
            near (parts, c, bassoons, c.root, 50, 36, 62, L, c.loud ? 95 : 70);
            near (parts, c, horns, c.third, 62, 45, 72, L, c.loud ? 95 : 70);
            near (parts, c, flutes, fluteTone, 82, 70, 94, L, c.loud ? 95 : 75);
            near (parts, c, oboes, c.fifth, 78, 65, 90, L, c.loud ? 90 : 70);
            break;
        }
    }
}

void writeBrassAndTimpani (PartNoteLists& parts, const PercussionMap& map, const ChordFrame& c)
{
    const int64_t L = c.length;
    switch (c.style)
    {
        case 1:
            if (c.bar % 8 >= 6 && c.atBarStart)
                timpaniOnRoot (parts, c, 45, 38, 50, 240, 88);
            break;
        case 4:
            near (parts, c, horns, c.fifth, 62, 45, 72, L, 80);
            if (c.barInGroup == 3 || c.loud)
            {
                near (parts, c, trumpets, c.fifth, 70, 58, 82, L, c.loud ? 95 : 85);
                near (parts, c, trombones, c.root, 48, 30, 60, L, c.loud ? 95 : 84);
            }
            if (c.atBarStart)
            {
                timpaniOnRoot (parts, c, 45, 38, 50, 240, 92);
                writeSecondDrumGroup (parts, map, c);
            }
            break;
        case 5:
        case 6:
        case 7:
            if (c.loud && c.atBarStart)
            {
                near (parts, c, trumpets, c.fifth, 70, 58, 80, 480, 82);
                near (parts, c, trombones, c.root, 46, 30, 58, 480, 82);
            }
            if (c.style == 7)
            {
                if (c.loud && c.atBarStart)
                    timpaniOnRoot (parts, c, 45, 38, 50, 240, 84);
            }
            else if (c.atBarStart)
            {
                timpaniOnRoot (parts, c, 45, 38, 50, 240, 90); // the plain timpani of the sustained styles
                writeSecondDrumGroup (parts, map, c);
            }
            break;
        case 8:
            near (parts, c, trumpets, c.fifth, 68, 56, 82, L, c.loud ? 102 : 88);
            near (parts, c, trombones, c.root, 45, 26, 58, L, c.loud ? 102 : 88);
            if (c.atBarStart)
            {
                timpaniOnRoot (parts, c, 43, 36, 50, 240, 100);
                writeSecondDrumGroup (parts, map, c);
            }
            break;
        case 9:
            near (parts, c, trombones, c.root, 44, 28, 56, L / 2, c.loud ? 98 : 86);
            if (c.atBarStart)
            {
                timpaniOnRoot (parts, c, 43, 36, 50, 240, 92);
                writeSecondDrumGroup (parts, map, c);
            }
            break;
        case 10:
        case 11:
            if (c.loud && c.atBarStart)
            {
                near (parts, c, trumpets, c.fifth, 68, 56, 80, 480, 80);
                near (parts, c, trombones, c.root, 44, 28, 56, 480, 80);
            }
            if (c.style == 11 && c.atBarStart)
            {
                timpaniOnRoot (parts, c, 45, 38, 52, 200, 86);
                writeSecondDrumGroup (parts, map, c);
            }
            break;
        default: // 0, 2, 3, 12..22
            if (c.style == 2 || c.loud)
            {
                near (parts, c, trumpets, c.fifth, 70, 58, 82, L, c.loud ? 100 : 80);
                near (parts, c, trombones, c.root, 48, 30, 60, L, c.loud ? 100 : 78);
            }
            harpArpeggio (parts, c);
            if (c.style == 22)
            {
                if (c.atBarStart)
                    writeSecondDrumGroup (parts, map, c); // the march drums of the marching band
            }
            else if (c.atBarStart)
            {
                timpaniOnRoot (parts, c, 45, 38, 50, 240, 90);
                writeSecondDrumGroup (parts, map, c);
            }
            break;
    }

    // In a loud chord the tuba doubles the trombones' root an octave or two
    // below, for as long and as loud.
    const auto& tromboneLine = parts[static_cast<size_t> (trombones)];
    if (c.loud && ! tromboneLine.empty() && tromboneLine.back().start == c.start)
    {
        const auto t = tromboneLine.back();
        near (parts, c, tuba, c.root, 36, 28, 52, t.length, t.velocity);
    }
}
