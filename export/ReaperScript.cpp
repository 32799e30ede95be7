/*
 * Generates the Lua text of a script that rebuilds the open project's tracks from a list of names
 * and imports the exported MIDI file. Every path and name reaches the script only through
 * luaStringLiteral, which turns any text into a single quoted Lua literal.
 */
#include "export/ReaperScript.h"

juce::String luaStringLiteral (const juce::String& text)
{
    const std::string bytes = text.toStdString();
    std::string out = "\"";
    // Iterating as unsigned char keeps UTF-8 bytes of 0x80 and above out of the control-byte test,
    // so they are copied unchanged.
    for (const unsigned char c : bytes)
    {
        switch (c)
        {
            case '\\': out += "\\\\"; break;
            case '"':  out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7f)
                {
                    // Three digits always, so a digit after it cannot join the escape.
                    char escape[5];
                    // Five bytes hold the backslash, three digits and the terminator. Byte 1
                    // followed by "2" becomes \0012, which Lua reads as byte 1 and then "2".
                    std::snprintf (escape, sizeof (escape), "\\%03u", (unsigned) c);
                    out += escape;
                }
                else
                {
                    out += (char) c; // UTF-8 bytes pass as they are
                }
        }
    }
    out += "\"";
    return juce::String::fromUTF8 (out.c_str(), (int) out.size());
}

juce::String buildReaperScript (const juce::String& midiPath, const juce::StringArray& trackNames)
{
    juce::String script;
    script << "local midipath = " << luaStringLiteral (midiPath) << "\n";
    script << "reaper.Undo_BeginBlock()\n";
    // The loop always deletes index 0 until none are left, so no track is skipped as the indices
    // shift.
    script << "while reaper.CountTracks(0) > 0 do reaper.DeleteTrack(reaper.GetTrack(0, 0)) end\n";
    for (int i = 0; i < trackNames.size(); ++i)
    {
        script << "do reaper.InsertTrackAtIndex(" << i << ", false)\n";
        script << "  local t = reaper.GetTrack(0, " << i << ")\n";
        script << "  reaper.GetSetMediaTrackInfo_String(t, \"P_NAME\", " << luaStringLiteral (trackNames[i]) << ", true) end\n";
    }
    script << "reaper.SetOnlyTrackSelected(reaper.GetTrack(0, 0))\n";
    script << "reaper.InsertMedia(midipath, 0)\n";
    script << "reaper.Undo_EndBlock(\"Melvane - crear proyecto\", -1)\n";
    script << "reaper.UpdateArrange()\n";
    return script;
}
