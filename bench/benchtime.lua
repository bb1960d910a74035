-- Interface module for cvlc used by bench/run.sh: reports on standard output,
-- once each, when the input exists and when its playback time first moves.
-- Polls every 2 ms; the engine updates "time" four times a second.
local seen_input, seen_time = false, false
local function say(text)
    io.stdout:write(text, "\n")
    io.stdout:flush()
end
while not seen_time do
    local input = vlc.object.input()
    if input then
        if not seen_input then
            seen_input = true
            say("INPUT")
        end
        local t = vlc.var.get(input, "time")
        if t and t > 0 then
            seen_time = true
            say("TIME " .. t)
        end
    end
    vlc.misc.mwait(vlc.misc.mdate() + 2000)
end
while true do
    vlc.misc.mwait(vlc.misc.mdate() + 200000)
end
