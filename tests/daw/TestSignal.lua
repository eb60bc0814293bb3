ardour {
	["type"]    = "dsp",
	name        = "Quorvelle Test Signal",
	category    = "Utility",
	license     = "MIT",
	author      = "Brellmark",
	description = [[Bursts of noise with silence between them, for the DAW test: the bursts excite
the reverb and the silence lets its tail show. The test bounces this generator into a region once
and plays that region from then on, so the signal only has to be reproducible within one run.]]
}

function dsp_ioconfig ()
	return { { audio_in = 2, audio_out = 2 }, { audio_in = 1, audio_out = 1 } }
end

local seed = 1
local position = 0

function dsp_run (ins, outs, n_samples)
	for c = 1, #outs do
		local out = outs[c]:array ()
		for s = 1, n_samples do
			seed = (seed * 1103515245 + 12345) % 2147483648
			local burst = ((position + s - 1) // 6000) % 4 == 0
			out[s] = burst and 0.5 * (seed / 1073741824.0 - 1.0) or 0.0
		end
	end
	position = position + n_samples
end
