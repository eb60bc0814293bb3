-- One step of the DAW test, run by Ardour's Lua session tool (luasession) on the "None (Dummy)"
-- backend; ardour_test.py drives it. It reads its job from the environment and reports what it
-- finds as lines "QUORVELLE <what> <values...>" on stdout.
--
--   QUORVELLE_STEP      "create": a new 48 kHz session with one stereo track playing a region of
--                       test signal, the plug-in inserted and set, one bounce through it, saved.
--                       "reopen": the saved session loaded again, bounced again and saved as the
--                       snapshot "reopened".
--                       "automated": a new session as "create" makes it, with the engine at
--                       QUORVELLE_BUFFER frames per cycle and the automation of
--                       QUORVELLE_AUTOMATION played, exported (the session rolling in freewheel
--                       at that cycle size) to a float WAV file through the export preset
--                       QUORVELLE_PRESET, saved. "reexport": that session loaded again with the
--                       engine at QUORVELLE_BUFFER frames per cycle, and exported again.
--   QUORVELLE_SESSION   the session folder (its name is the folder's last component)
--   QUORVELLE_FORMAT    "VST3" or "LV2"
--   QUORVELLE_SETTINGS  "name=value;..." control values to set, as Ardour names and scales the
--                       controls (VST3: the parameter's name and its normalised value; LV2:
--                       "property-" and the parameter's URI, and its plain value)
--   QUORVELLE_SAMPLES   the length of the test signal and of every bounce
--   QUORVELLE_INPUTS    the track's input channels, and those of its test signal and region:
--                       "2" (the default) or "1", a mono track whose output is stereo
--   QUORVELLE_BYPASSED  "1": the insert's bypass button pressed before the first bounce
--   QUORVELLE_AUTOMATION "name=frame@value,...;..." the points of each control's automation, as
--                       QUORVELLE_SETTINGS names and scales the controls

io.stdout:setvbuf ("no")

local function env (name)
	local value = os.getenv (name)
	assert (value, name .. " is not set")
	return value
end

local function report (...)
	print (table.concat ({ "QUORVELLE", ... }, "\t"))
end

local step = env ("QUORVELLE_STEP")
local sessionDir = env ("QUORVELLE_SESSION")
local sessionName = sessionDir:match ("([^/]+)/*$")
local format = env ("QUORVELLE_FORMAT")
local samples = tonumber (env ("QUORVELLE_SAMPLES"))
local inputs = tonumber (os.getenv ("QUORVELLE_INPUTS") or "2")
local pluginType = format == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
assert (backend, "no Dummy backend")
if os.getenv ("QUORVELLE_BUFFER") then
	backend:set_buffer_size (tonumber (os.getenv ("QUORVELLE_BUFFER")))
end

local function theTrack ()
	for route in Session:get_tracks ():iter () do
		return route:to_track ()
	end
end

-- The controls of a plug-in insert by their name in Ardour, each with its parameter's id (for an
-- LV2 property, the URID by which the plug-in's messages name it).
local function controls (insert)
	local result = {}
	local automatable = insert:to_automatable ()
	for parameter in automatable:all_automatable_params ():iter () do
		local control = automatable:automation_control (parameter, false)
		if not control:isnil () then
			result[control:name ()] = { control = control, id = parameter:id () }
		end
	end
	return result
end

local function reportControls (insert, when)
	for name, entry in pairs (controls (insert)) do
		report ("control", when, name, string.format ("%.9g", entry.control:get_value ()), tostring (entry.id))
	end
end

-- Each control's automation from its points, played. Ardour reports the points back as it holds
-- them (an automation list in music time would move them to its grid).
local function automate (insert, text)
	local byName = controls (insert)
	for name, points in text:gmatch ("([^;=]+)=([^;]+)") do
		assert (byName[name], "no control " .. name)
		local control = byName[name].control
		local list = control:alist ()
		for frame, value in points:gmatch ("(%d+)@([^,]+)") do
			list:add (Temporal.timepos_t (tonumber (frame)), tonumber (value), false, false)
		end
		control:set_automation_state (ARDOUR.AutoState.Play)
		for event in list:events ():iter () do
			report ("point", name, tostring (event.when:samples ()), string.format ("%.9g", event.value))
		end
	end
end

-- The session's first QUORVELLE_SAMPLES frames, exported as the user exports them: the engine
-- rolls the session in freewheel at its own cycle size, and the master bus goes to the file.
local function export ()
	local simpleExport = Session:simple_export ()
	assert (simpleExport:set_preset (env ("QUORVELLE_PRESET")), "no export preset " .. env ("QUORVELLE_PRESET"))
	simpleExport:set_folder (sessionDir .. "/export")
	local name = "automated-" .. tostring (backend:buffer_size ())
	simpleExport:set_name (name)
	simpleExport:set_range (0, samples)
	assert (simpleExport:run_export (), "the export failed")
	report ("export", tostring (backend:buffer_size ()), sessionDir .. "/export/" .. name .. ".wav")
end

local function bounce (track, insert, name)
	local region = track:bounce_range (0, samples, ARDOUR.InterThreadInfo (), insert, true, name)
	assert (not region:isnil (), "bounce failed")
	local paths = {}
	for source in region:master_sources ():iter () do
		paths[#paths + 1] = source:to_filesource ():path ()
	end
	report ("bounce", name, table.unpack (paths))
end

-- A new 48 kHz session with one track that plays a region of test signal, the plug-in inserted
-- and set; the engine stopped unless an export is to follow (the session tool cannot start it
-- again). Returns the track and the plug-in.
local function newSessionWithPlugin ()
	assert (create_session (sessionDir, sessionName, 48000), "cannot create the session")
	-- Automation points stay on their frames: Ardour 8 gives automation lists the session's time
	-- domain, music time unless told (Ardour 7 takes it from its configuration, see ardour_test.py).
	local config = Session:cfg ()
	if config.set_default_time_domain then
		config:set_default_time_domain (Temporal.TimeDomain.AudioTime)
	end
	-- Offline from here on: the engine's cycles would run the plug-in on silence between its
	-- activation and the bounce, and a bounce does not restart an LV2 plug-in.
	if step ~= "automated" then
		AudioEngine:stop ()
	end

	for info in ARDOUR.LuaAPI.list_plugins ():iter () do
		if info.name:find ("Quorvelle") or info.creator:find ("Brellmark") then
			local kind = info.type == ARDOUR.PluginType.VST3 and "VST3" or (info.type == ARDOUR.PluginType.LV2 and "LV2" or "other")
			report ("plugin", kind, info.name .. "|" .. info.creator)
		end
	end

	local track = Session:new_audio_track (inputs, 2, nil, 1, "Audio", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()

	-- The tool cannot import audio files: the track bounces a generator into its input region.
	local generator = ARDOUR.LuaAPI.new_luaproc (Session, "Quorvelle Test Signal")
	assert (not generator:isnil (), "no test signal generator")
	track:add_processor_by_index (generator, 0, nil, true)
	local input = track:bounce_range (0, samples, ARDOUR.InterThreadInfo (), generator, true, "input")
	track:remove_processor (generator, nil, true)

	local audioRegion = input:to_audioregion ()
	audioRegion:set_fade_in_active (false)
	audioRegion:set_fade_out_active (false)
	track:playlist ():add_region (input, Temporal.timepos_t (0), 1, false, 0, 0, false)

	local paths = {}
	for source in input:master_sources ():iter () do
		paths[#paths + 1] = source:to_filesource ():path ()
	end
	report ("input", table.unpack (paths))

	local plugin = nil
	for info in ARDOUR.LuaAPI.list_plugins ():iter () do
		if info.name == "Quorvelle Free" and info.type == pluginType then
			plugin = ARDOUR.LuaAPI.new_plugin (Session, info.unique_id, info.type, "")
		end
	end
	assert (plugin and not plugin:isnil (), "the plug-in is not found")
	-- With the engine running, the automation is in place before the engine runs the plug-in.
	if step == "automated" then
		track:input ():disconnect_all (nil) -- nothing but the region, whatever the backend's inputs carry
		automate (plugin, env ("QUORVELLE_AUTOMATION"))
	end
	track:add_processor_by_index (plugin, 0, nil, true)
	local insert = plugin:to_insert ()

	-- On a mono track Ardour feeds the one channel to both of the plug-in's input pins. Connected
	-- to the first pin alone, as a user can connect it, the VST3 is told that its input is mono.
	if inputs == 1 then
		local firstPinOnly = ARDOUR.ChanMapping ()
		firstPinOnly:set (ARDOUR.DataType ("audio"), 0, 0)
		insert:set_input_map (0, firstPinOnly)
	end

	report ("streams", tostring (insert:input_streams ():n_audio ()), tostring (insert:output_streams ():n_audio ()),
	        tostring (insert:input_map (0):count ():n_audio ()))

	local byName = controls (plugin)
	for name, value in env ("QUORVELLE_SETTINGS"):gmatch ("([^;=]+)=([^;]+)") do
		assert (byName[name], "no control " .. name)
		byName[name].control:set_value (tonumber (value), PBD.GroupControlDisposition.NoGroup)
	end

	-- The button switches the plug-in's own bypass where it has one (the VST3's parameter flagged
	-- as the bypass, the LV2's "enabled" port) and leaves the plug-in running.
	if os.getenv ("QUORVELLE_BYPASSED") == "1" then
		insert:enable (false)
		report ("bypassed", tostring (not insert:enabled ()), tostring (insert:active ()))
	end

	return track, plugin
end

if step == "create" then
	local track, plugin = newSessionWithPlugin ()
	bounce (track, plugin, "first")
	reportControls (plugin, "created")
	Session:save_state ("", false, false, false, false, false)
elseif step == "automated" then
	newSessionWithPlugin ()
	export ()
	Session:save_state ("", false, false, false, false, false)
elseif step == "reexport" then
	assert (load_session (sessionDir, sessionName), "cannot load the session")
	export ()
else
	assert (load_session (sessionDir, sessionName), "cannot load the session")
	local track = theTrack ()
	local plugin = track:nth_plugin (0)
	assert (not plugin:isnil (), "the plug-in did not come back")

	bounce (track, plugin, "reopened")
	reportControls (plugin, "reopened")
	Session:save_state ("reopened", false, false, false, false, false)
end

report ("done")
