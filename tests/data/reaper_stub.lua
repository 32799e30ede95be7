-- A stand-in for REAPER's API that records every call the kit's script
-- makes. Usage: lua5.4 reaper_stub.lua SCRIPT RECORD
-- Starts with two tracks in the open project. Each recorded call is written
-- to RECORD as its name and its arguments, every field as its byte length,
-- ":" and its bytes, and every call ended by a line break, so any text
-- arrives byte for byte.

local script, recordPath = arg[1], arg[2]
local tracks = { { name = "old 1" }, { name = "old 2" } }
local out = assert (io.open (recordPath, "wb"))

local function record (...)
    for _, v in ipairs ({ ... }) do local text = tostring (v); out:write (#text, ":", text) end
    out:write ("\n")
end

local function indexOf (t)
    for i, v in ipairs (tracks) do if v == t then return i end end
    error ("unknown track")
end

reaper = {}
function reaper.Undo_BeginBlock () record ("Undo_BeginBlock") end
function reaper.CountTracks (project) assert (project == 0); return #tracks end
function reaper.GetTrack (project, i) assert (project == 0); return tracks[i + 1] end
function reaper.DeleteTrack (t) record ("DeleteTrack", t.name); table.remove (tracks, indexOf (t)) end
function reaper.InsertTrackAtIndex (i, defaults)
    record ("InsertTrackAtIndex", i)
    table.insert (tracks, i + 1, { name = "" })
end
function reaper.GetSetMediaTrackInfo_String (t, key, value, set)
    assert (key == "P_NAME" and set == true)
    record ("P_NAME", indexOf (t) - 1, value)
    t.name = value
    return true, value
end
function reaper.SetOnlyTrackSelected (t) record ("SetOnlyTrackSelected", indexOf (t) - 1) end
function reaper.InsertMedia (path, mode) record ("InsertMedia", path, mode) end
function reaper.Undo_EndBlock (name, flags) record ("Undo_EndBlock", name, flags) end
function reaper.UpdateArrange () record ("UpdateArrange") end

dofile (script)
for i, t in ipairs (tracks) do record ("track", i - 1, t.name) end
out:close ()
