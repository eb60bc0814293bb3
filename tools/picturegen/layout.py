"""Editor geometry at the reference size 600 x 775.

The background picture is painted for these places: captions go where no
control paints, fields and bars go behind the controls that sit on them.
Rectangles are (x, y, width, height) like the editor's component bounds.
"""

WIDTH, HEIGHT = 600, 775

VALUE_BOX_W, VALUE_BOX_H = 60, 20


class Knob:
    """A film-strip knob: the frame is drawn at the slider's top-left corner,
    side = slider width, and the value box sits centred along its bottom."""

    def __init__(self, name, caption, bounds, off_side=None, level_marks=False):
        self.name = name
        self.caption = caption
        self.bounds = bounds
        self.off_side = off_side          # "min", "max" or None
        self.level_marks = level_marks    # "- 0 +" around the top

    @property
    def frame(self):
        x, y, w, _ = self.bounds
        return (x, y, w, w)

    @property
    def size(self):
        return self.bounds[2]

    @property
    def centre(self):
        x, y, w, _ = self.bounds
        return (x + w / 2.0, y + w / 2.0)

    @property
    def value_box(self):
        x, y, w, h = self.bounds
        return (x + (w - VALUE_BOX_W) // 2, y + h - VALUE_BOX_H, VALUE_BOX_W, VALUE_BOX_H)


# HPF is off at its minimum (20 Hz), WARP and LPF at their maximum.
KNOBS = [
    Knob("mix", "X-MIX", (29, 79, 142, 183)),
    Knob("dk", "DECAY", (217, 67, 166, 196)),
    Knob("srr", "WARP", (429, 79, 142, 183), off_side="max"),
    Knob("hpf", "HPF", (40, 596, 120, 150), off_side="min"),
    Knob("vol", "LEVEL", (240, 596, 120, 150), level_marks=True),
    Knob("lpf", "LPF", (440, 596, 120, 150), off_side="max"),
]

# Algorithm menus by slot letter; the letter cell of each bar faces the
# nearer window edge.
MENUS = [
    ("A", (25, 284, 125, 25), "left"),
    ("B", (450, 284, 125, 25), "right"),
    ("C", (450, 540, 125, 25), "right"),
    ("D", (25, 540, 125, 25), "left"),
]

# Pad grid: lines from x 172 to 427 and y 297 to 552.
PAD_X, PAD_Y, PAD_SIZE = 172, 297, 255

PAD_VALUE_BOXES = [("X", (70, 412, 60, 20)), ("Y", (470, 412, 60, 20))]

BYPASS_BUTTON = (23, 10, 79, 30)
MONO_BUTTON = (102, 10, 70, 30)
LOGO_BUTTON = (498, 10, 79, 30)
VERSION_LABEL = (513, 50, 80, 20)
MIX_LOCK_BUTTON = (64, 228, 16, 16)
SAVE_BUTTON = (450, 748, 100, 27)

# Bottom strip: PRESET caption ends at x 125, the preset box lies on a dark
# field from x 130 to 440.
PRESET_CAPTION_RIGHT = 125
PRESET_FIELD = (130, 752, 310, 21)

TITLE_BAR_H = 46

# Panels (x0, y0, x1, y1) and their headings.
PANELS = [
    ("MAIN REVERB CONTROLS", (6, 49, 594, 267)),
    ("ALGORITHM SETUP", (6, 271, 594, 573)),
    ("WET SIGNAL MODIFIERS", (6, 577, 594, 748)),
]
