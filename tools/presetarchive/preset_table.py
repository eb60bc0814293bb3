"""The forty-four factory presets of Quorvelle Free.

One row per preset, in archive order. Values are plain parameter values as a user
would set them; the builder turns them into the 32-bit values the parameters hold
after snapping (so `vol` 1.413 becomes 1.413000106811523 in the file).

Columns:
  folder, name, order,
  algorithms of slots A, B, C, D (choice names),
  blendx, blendy, dk, hpf (Hz), lpf (Hz), mix, srr, vol (linear gain),
  idea (one line for docs/factory-presets.md)

`order` is how the PARAM lines are listed in the file:
  "sorted"      ascending by id, as a tree created by the processor lists them;
  "blendfirst"  blendx .. vol first and algoa .. algod last, as most factory files do.

Pad corners: A top left, B top right, C bottom right, D bottom left
(weights A = (1-x)y, B = xy, C = x(1-y), D = (1-x)(1-y)).
"""

PRESETS = [
    # ---- Factory: fixed values -------------------------------------------------
    ("Factory", "Classic", "sorted",
     "CELL", "CELL", "ROD", "CAN", 50, 50, 50, 80, 10000, 50, 100, 1.995,
     "Rooms and a plate with a touch of spring, centred; a general-purpose reverb."),
    ("Factory", "Default", "sorted",
     "SKYNET1", "SKYNET2", "SHIMDOWN", "CLEAN CRUSH", 50, 50, 50, 20, 20000, 50, 100, 1.413,
     "The parameter defaults of a fresh instance."),
    ("Factory", "Lo-Fi", "sorted",
     "ROD", "ROD", "WHITE NOISE", "CLEAN CRUSH", 12.5, 12.5, 25, 120, 4200, 100, 50, 1.413,
     "Mostly the crushed input at a quarter rate, a little plate and hiss, band-limited."),
    ("Factory", "Shimmer", "sorted",
     "SHIMUP1", "SHIMUP2", "SHIMDOWN", "SHIMDOWN", 50, 50, 67, 60, 5000, 50, 100, 1.995,
     "All three shimmers in equal parts: octaves above and below."),
    ("Factory", "Space", "sorted",
     "REVERDOX", "REVERDOX", "SKYNET2", "SKYNET1", 50, 25, 75, 160, 8000, 50, 100, 1.778,
     "Big dark and echoing reverbs with a long multi-tap echo on top."),

    # ---- Tavrolin --------------------------------------------------------------
    ("Tavrolin", "Guitar - Broken Cosmospeaker - INSERT", "sorted",
     "CAN", "SKYNET1", "REVERDOX", "CLEAN CRUSH", 35, 62, 55, 220, 3600, 32, 55, 1.585,
     "A small speaker in space: spring and echoes, speaker band 220 Hz to 3.6 kHz, "
     "the crushed input as a broken cone; 32 % wet for the insert."),
    ("Tavrolin", "Guitar - Lush Space - BUS", "sorted",
     "ROD", "SKYNET1", "SKYNET2", "SHIMUP1", 45, 55, 78, 120, 9000, 100, 100, 1.413,
     "Plate and the chorused tank of SKYNET1 with a quarter of octave shimmer; long, "
     "fully wet for a send."),
    ("Tavrolin", "Lo-Fi - Dry Crush - BUS", "blendfirst",
     "CLEAN CRUSH", "CELL", "CAN", "CLEAN CRUSH", 20, 32, 20, 300, 3000, 100, 20, 1.259,
     "Four fifths crushed input at a low rate, only a short room and spring; "
     "300 Hz to 3 kHz, fully wet."),
    ("Tavrolin", "Melodic - Vintage Gritty Reflections - BUS", "sorted",
     "REVERDOX", "CAN", "ROD", "CELL", 40, 62, 62, 150, 5500, 100, 68, 1.585,
     "Tape-like echoes, spring and plate at a slightly reduced rate for grit; "
     "rolled-off top, fully wet."),
    ("Tavrolin", "Vocal - Dark Space - BUS", "sorted",
     "SKYNET2", "ROD", "SKYNET1", "SKYNET2", 28, 70, 70, 180, 2800, 100, 100, 1.778,
     "Mostly the dark SKYNET2 with some plate, low-pass at 2.8 kHz, low cut "
     "against vocal mud; fully wet."),

    # ---- Brellmark: ambient ----------------------------------------------------
    ("Brellmark", "Ambient - Cold Outer Space", "blendfirst",
     "SKYNET1", "CELL", "SHIMUP2", "SKYNET2", 40, 65, 88, 350, 11000, 62, 100, 1.585,
     "Vast, thin and glassy: long SKYNET1 and an undamped room, high low-cut, "
     "a little upward shimmer."),
    ("Brellmark", "Ambient - Shimmer Down", "blendfirst",
     "SHIMDOWN", "SHIMDOWN", "SKYNET2", "SKYNET1", 28, 75, 80, 40, 6000, 55, 100, 1.778,
     "Three quarters SHIMDOWN: falling octaves into a long tank."),
    ("Brellmark", "Ambient - Shimmer Up", "blendfirst",
     "SHIMUP1", "SHIMUP2", "SKYNET1", "SHIMUP1", 50, 70, 82, 200, 14000, 55, 100, 1.585,
     "Both upward shimmers (one and two octaves, and the rising cascade), open top."),
    ("Brellmark", "Ambient - Shimmer UpDown", "blendfirst",
     "SHIMUP2", "SHIMDOWN", "SHIMUP1", "SHIMDOWN", 50, 50, 78, 90, 9000, 58, 100, 1.778,
     "Half upward, half downward shimmer: octaves spreading both ways."),

    # ---- Brellmark: drums ------------------------------------------------------
    ("Brellmark", "Drums - Bright Space", "blendfirst",
     "CELL", "ROD", "SKYNET1", "CELL", 35, 62, 45, 250, 20000, 25, 100, 1.413,
     "Medium undamped room and plate, low-pass fully open, low cut at 250 Hz."),
    ("Brellmark", "Drums - Cymbal Trails", "blendfirst",
     "SKYNET1", "SHIMUP1", "CELL", "REVERDOX", 55, 62, 75, 3000, 16000, 35, 100, 2.239,
     "Only the top end reaches the reverb (low cut 3 kHz): long shimmering tails "
     "behind the cymbals."),
    ("Brellmark", "Drums - Dark Space", "blendfirst",
     "SKYNET2", "SKYNET2", "CELL", "ROD", 40, 70, 58, 60, 2200, 32, 100, 1.778,
     "Dense dark SKYNET2 with a room, low-pass at 2.2 kHz."),
    ("Brellmark", "Drums - Deep Space Pad", "blendfirst",
     "SKYNET1", "SHIMDOWN", "SKYNET2", "SKYNET1", 55, 55, 92, 50, 5000, 40, 100, 1.585,
     "Very long tails with an octave below: hits swell into a pad."),
    ("Brellmark", "Drums - Factory Floor", "blendfirst",
     "CAN", "REVERDOX", "CELL", "CAN", 45, 45, 50, 120, 7000, 35, 75, 1.585,
     "Metallic springs and slap echoes at a reduced rate: an industrial hall."),
    ("Brellmark", "Drums - Hall", "blendfirst",
     "ROD", "CELL", "SKYNET2", "ROD", 50, 62, 65, 100, 9000, 32, 100, 1.413,
     "A classic hall: plate, room and a dark tail in balance."),
    ("Brellmark", "Drums - Hangar", "blendfirst",
     "CELL", "SKYNET1", "CAN", "CELL", 40, 55, 85, 80, 7500, 35, 100, 1.413,
     "A huge, hard, undamped room with echoing SKYNET1."),
    ("Brellmark", "Drums - Percussion Space Echos", "blendfirst",
     "REVERDOX", "REVERDOX", "SKYNET1", "CELL", 20, 80, 55, 150, 10000, 35, 100, 1.585,
     "Four fifths REVERDOX: a one-second multi-tap echo pattern over a reverb."),

    # ---- Brellmark: generators (they keep sounding) ----------------------------
    ("Brellmark", "Generator - Dark Matter", "blendfirst",
     "CELL", "SHIMDOWN", "WHITE NOISE", "SKYNET2", 45, 62, 100, 30, 900, 100, 62, 2.512,
     "A frozen undamped room with falling octaves and gated noise, slowed "
     "and low-passed at 900 Hz."),
    ("Brellmark", "Generator - High Drone", "blendfirst",
     "SHIMUP1", "SHIMUP2", "CELL", "SHIMUP1", 40, 70, 100, 1500, 14000, 100, 100, 1.778,
     "SHIMUP1 held at full decay: an endless high octave drone above 1.5 kHz."),
    ("Brellmark", "Generator - Low Drone", "blendfirst",
     "CELL", "SHIMDOWN", "SHIMDOWN", "CELL", 50, 50, 100, 25, 500, 100, 100, 2.239,
     "A frozen room and falling octaves, low-pass at 500 Hz."),
    ("Brellmark", "Generator - Midfreque Drone", "blendfirst",
     "CELL", "SHIMUP1", "SKYNET1", "CELL", 35, 55, 100, 250, 2500, 100, 100, 1.995,
     "Two thirds frozen room, band 250 Hz to 2.5 kHz: a mid-range drone."),
    ("Brellmark", "Generator - Space Octave", "blendfirst",
     "SHIMUP1", "SHIMDOWN", "SHIMUP1", "CELL", 50, 65, 100, 80, 10000, 100, 100, 1.778,
     "Held octave-up shimmer with octaves below and a frozen room: octaves stacked "
     "both ways."),
    ("Brellmark", "Generator - Space Sub", "blendfirst",
     "SHIMDOWN", "CELL", "SHIMDOWN", "SKYNET2", 50, 62, 100, 20, 250, 100, 80, 2.512,
     "Octaves down into a frozen room, low-pass at 250 Hz: a sub-bass bed."),

    # ---- Brellmark: lo-fi ------------------------------------------------------
    ("Brellmark", "Lo-Fi - Bad Radio", "blendfirst",
     "CLEAN CRUSH", "WHITE NOISE", "CAN", "CLEAN CRUSH", 28, 45, 28, 500, 3000, 100, 35, 1.995,
     "The crushed input in a 500 Hz to 3 kHz band with hiss and a rattling spring."),
    ("Brellmark", "Lo-Fi - Crushed Particles", "blendfirst",
     "CAN", "REVERDOX", "SHIMUP1", "CLEAN CRUSH", 55, 45, 45, 200, 6000, 70, 12, 1.585,
     "Spring, echoes and shimmer at the lowest rates: grainy particles. Carries the "
     "old editor line."),
    ("Brellmark", "Lo-Fi - Dictaphone Hall", "blendfirst",
     "ROD", "CELL", "WHITE NOISE", "CLEAN CRUSH", 40, 62, 70, 400, 3500, 100, 40, 1.778,
     "A hall recorded on a dictaphone: 400 Hz to 3.5 kHz, reduced rate, tape hiss."),
    ("Brellmark", "Lo-Fi - Lost Definition", "blendfirst",
     "CLEAN CRUSH", "SKYNET2", "CLEAN CRUSH", "ROD", 50, 28, 40, 150, 2000, 100, 5, 1.585,
     "Nearly the lowest rate and a 2 kHz low-pass: the detail is gone."),
    ("Brellmark", "Lo-Fi - Noisy Hall", "blendfirst",
     "CELL", "WHITE NOISE", "ROD", "SKYNET1", 45, 55, 72, 120, 5000, 50, 55, 1.413,
     "A long hall with a quarter of gated noise at a reduced rate."),
    ("Brellmark", "Lo-Fi - Sparkle", "blendfirst",
     "SHIMUP2", "SHIMUP1", "CLEAN CRUSH", "CELL", 50, 62, 62, 800, 8000, 55, 45, 1.413,
     "Upward shimmer at a low rate: aliased sparkle above 800 Hz."),
    ("Brellmark", "Lo-Fi - Starnoiser", "blendfirst",
     "WHITE NOISE", "SKYNET1", "SHIMUP1", "WHITE NOISE", 40, 50, 85, 300, 6500, 70, 28, 1.259,
     "Six tenths noise gated by the input with long shimmering space: a noisy "
     "star field."),
    ("Brellmark", "Lo-Fi - Weak Signal", "blendfirst",
     "CLEAN CRUSH", "REVERDOX", "WHITE NOISE", "SILENCE", 40, 55, 35, 900, 2400, 100, 18, 1.259,
     "A thin, quiet, crushed signal (900 Hz to 2.4 kHz, a quarter of SILENCE) with "
     "noise and faint echoes."),

    # ---- Brellmark: melodic ----------------------------------------------------
    ("Brellmark", "Melodic - Classic Space", "blendfirst",
     "CELL", "ROD", "SKYNET1", "SKYNET2", 50, 50, 74, 90, 6000, 40, 100, 1.585,
     "Room, plate and both SKYNETs in equal parts, long and slightly warm."),
    ("Brellmark", "Melodic - Dreamy Space", "blendfirst",
     "SKYNET1", "SHIMUP2", "SKYNET1", "ROD", 40, 62, 86, 150, 7000, 50, 100, 1.585,
     "Chorused SKYNET1 with a rising shimmer: a soft, floating space."),
    ("Brellmark", "Melodic - Galactic Orchestra 1", "blendfirst",
     "SKYNET1", "SHIMUP1", "SHIMDOWN", "SKYNET2", 50, 50, 88, 70, 9500, 50, 100, 1.778,
     "Huge: both SKYNETs with octaves above and below, long."),
    ("Brellmark", "Melodic - Galactic Orchestra 2", "blendfirst",
     "REVERDOX", "SHIMUP2", "CELL", "SKYNET2", 62, 40, 80, 100, 16000, 55, 100, 1.778,
     "A long echo pattern, rising shimmer and a room: a wide, brighter variant."),
    ("Brellmark", "Melodic - Lo-Fi Journey", "blendfirst",
     "SKYNET1", "REVERDOX", "CLEAN CRUSH", "SHIMDOWN", 45, 55, 70, 200, 4500, 50, 50, 1.585,
     "Echoes and octaves below at a quarter rate, 200 Hz to 4.5 kHz."),
    ("Brellmark", "Melodic - Mystic Galaxy", "blendfirst",
     "SHIMDOWN", "SKYNET1", "SHIMUP2", "SKYNET2", 35, 62, 90, 110, 4500, 55, 100, 1.778,
     "Falling octaves first, rising ones in the back; very long, low-pass at 4.5 kHz."),
    ("Brellmark", "Melodic - Radiation Noise", "blendfirst",
     "SKYNET1", "WHITE NOISE", "CAN", "SHIMUP1", 50, 50, 75, 250, 9000, 50, 65, 1.585,
     "Crackling gated noise and spring with shimmer at a reduced rate."),
    ("Brellmark", "Melodic - Warm Pad", "blendfirst",
     "SKYNET2", "ROD", "SHIMDOWN", "SKYNET2", 35, 65, 85, 60, 3500, 50, 100, 1.778,
     "Dark SKYNET2, plate and octaves below, low-pass at 3.5 kHz: a warm pad."),
]
