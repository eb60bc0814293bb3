#!/usr/bin/env python3
"""The plug-ins of this build tree in a real DAW: Ardour, driven headless through its Lua session
tool on the "None (Dummy)" backend (no display, no audio device).

For each format, VST3 and LV2: a new 48 kHz session with one stereo track that plays a region of
test signal, the plug-in inserted and set through Ardour's controls, one bounce (offline) through
it, the session saved; then the session reopened, bounced again and saved once more. And once
more for the VST3 on a mono track with a stereo output, bounced once. Checked:

- Ardour lists each format once, as "Quorvelle Free" by "Brellmark";
- the first bounce of each format, and the VST3's bounce after reopening, are bit-identical to
  quorvelle-render's output for the same input and settings: a plug-in that the host activates
  starts exactly as a fresh one (Ardour restarts a VST3 for every bounce; the LV2 is bounced right
  after its activation, with the engine stopped so that nothing runs it before);
- the plug-in's stored state comes back identical after reopening;
- after reopening the values set through Ardour's controls are where they belong: in the VST3's
  controls, and in the LV2's stored state;
- on the mono track, its channel connected to the VST3's first input pin alone, the bounce carries the
  effect on both sides, bit-identical to quorvelle-render's output for the track's signal on
  both sides of a stereo input;
- the insert's bypass button (pressed in a session of its own for each format) switches BYPASS: the
  bounce is bit-identical to quorvelle-render's with BYPASS on, Ardour's BYPASS control of the VST3
  shows it, and the LV2 stores it;
- the reopened LV2 tells Ardour every parameter's value (patch:Set). Ardour 7 takes them in, but
  its LV2 property controls do not follow them (they show 0 after reopening whatever the plug-in
  holds), so the test watches the signal that carries them, with gdb.
- automation played sample-accurately (see run_automation): for each format, a session whose
  automation steps DECAY twice and changes ALGORITHM A once, at frames that are no multiple of
  64 or 1024, exported once with the engine at 64 frames per cycle and once, reopened, at 1024:
  the two exports are bit-identical to each other and to quorvelle-render's output with each
  change on its frame (--at @FRAME).

Every Ardour run happens in a temporary HOME and configuration folder and is bounded in time.
Exit status 77 (a skipped test) where Ardour is not installed.

usage: ardour_test.py VST3_BUNDLE LV2_BUNDLE QUORVELLE_RENDER
"""

import array
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

# Debian 12's Ardour 7 on the build machine; Debian 13's Ardour 8 where the release is tried there
# (tests/release/debian13_test.py).
ARDOUR_VERSION = next((v for v in (7, 8) if os.path.exists(f"/usr/lib/ardour{v}/luasession")), 7)
ARDOUR_LIB = f"/usr/lib/ardour{ARDOUR_VERSION}"
LUA_SESSION = os.path.join(ARDOUR_LIB, "luasession")
VST3_SCANNER = os.path.join(ARDOUR_LIB, "ardour-vst3-scanner")

# What an LV2 plug-in tells Ardour with patch:Set, Ardour hands on as Plugin::PropertyChanged; its
# property controls do not follow that signal, so the test watches the signal itself, from gdb.
PROPERTY_ANNOUNCEMENTS = """set breakpoint pending on
set pagination off
break PBD::Signal2<void, unsigned int, ARDOUR::Variant, PBD::OptionalLastValue<void> >::operator()
commands
silent
printf "QUORVELLE\\tannounced\\t%u\\n", $rsi
continue
end
run
"""
HERE = os.path.dirname(os.path.abspath(__file__))

SAMPLES = 48000
RUN_SECONDS = 120
LV2_URI = "urn:brellmark:quorvellefree"

# (parameter id, plain value, name of the VST3 parameter, its normalised value) for every
# setting the test makes; the plain and normalised values are exact in 32-bit floats.
SETTINGS = [
    ("dk", 75.0, "DECAY", 0.75),
    ("mix", 75.0, "X-MIX", 0.75),
    ("srr", 50.0, "WARP", 0.5),
    ("blendx", 25.0, "X", 0.25),
    ("blendy", 75.0, "Y", 0.75),
    ("algoa", 1.0, "ALGORITHM A", 1.0 / 11.0),
    ("algod", 6.0, "ALGORITHM D", 6.0 / 11.0),
]

# The automated session: DECAY steps twice and ALGORITHM A changes once, at frames that are no
# multiple of either cycle size; (frame, parameter id, plain value), the first value of each
# parameter at frame 0. Every slot runs REVERDOX (3) and slot A then CLEAN CRUSH (9): algorithms
# without modulation oscillators, whose state after a long silence is the same however long it
# lasted (see run_automation).
AUTOMATION = [
    (0, "dk", 50.0),
    (0, "algoa", 3.0),
    (10008, "dk", 87.5),
    (20011, "algoa", 9.0),
    (30002, "dk", 25.0),
]
AUTOMATED_SETTINGS = [("algob", 3.0), ("algoc", 3.0), ("algod", 3.0)]
# Ardour's names and plain ranges of the VST3 parameters these use (it scales them to 0..1).
VST3_PARAMETERS = {"dk": ("DECAY", 100.0), "algoa": ("ALGORITHM A", 11.0), "algob": ("ALGORITHM B", 11.0),
                   "algoc": ("ALGORITHM C", 11.0), "algod": ("ALGORITHM D", 11.0)}
BUFFER_SIZES = (64, 1024)

EXPORT_PREROLL_SECONDS = 2
EXPORT_PRESET = "6f1d2c84-3a5e-4b7f-9c20-5e8a1b7d4c31"
# A 32-bit float WAV file at the session's rate: no dither, no normalising, no analysis.
EXPORT_FILES = {
    "quorvelle-float.format": """<?xml version="1.0" encoding="UTF-8"?>
<ExportFormatSpecification name="Quorvelle float" id="0c9e5b1a-7d24-4e36-8f41-2b6a9d3e7f58" with-cue="false" with-toc="false" with-mp4chaps="false" command="" analyse="false" soundcloud-upload="false">
  <Encoding id="F_WAV" type="T_Sndfile" extension="wav" name="WAV" has-sample-format="true" channel-limit="256"/>
  <SampleRate rate="SR_Session"/>
  <SRCQuality quality="SRC_SincBest"/>
  <EncodingOptions>
    <Option name="sample-format" value="SF_Float"/>
    <Option name="dithering" value="D_None"/>
    <Option name="tag-metadata" value="false"/>
    <Option name="tag-support" value="false"/>
    <Option name="broadcast-info" value="false"/>
  </EncodingOptions>
  <Processing>
    <Normalize enabled="false" loudness="no" dbfs="0" lufs="-23" dbtp="-1"/>
    <Silence>
      <Start><Trim enabled="false"/><Add enabled="false"/></Start>
      <End><Trim enabled="false"/><Add enabled="false"/></End>
    </Silence>
  </Processing>
</ExportFormatSpecification>
""",
    "quorvelle-float.preset": f"""<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="{EXPORT_PRESET}" name="Quorvelle float">
  <ExportFormat id="0c9e5b1a-7d24-4e36-8f41-2b6a9d3e7f58"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="0"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="1"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
""",
}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED: " + message)
    return condition


# --------------------------------------------------------------------------------------------
# Float WAV files

def read_wav(path):
    """The channels of a 32-bit float WAV file, each an array of floats."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", path
    position, channels = 12, None
    while position + 8 <= len(data):
        chunk, size = data[position:position + 4], struct.unpack("<I", data[position + 4:position + 8])[0]
        body = data[position + 8:position + 8 + size]
        if chunk == b"fmt ":
            tag, channels, _, _, _, bits = struct.unpack("<HHIIHH", body[:16])
            if tag == 0xFFFE:
                tag = struct.unpack("<H", body[24:26])[0]
            assert tag == 3 and bits == 32, f"{path}: not 32-bit float"
        elif chunk == b"data":
            samples = array.array("f")
            samples.frombytes(body)
            return [samples[c::channels] for c in range(channels)]
        position += 8 + size + (size & 1)
    raise ValueError(f"{path}: no data")


def write_wav(path, channels, rate=48000):
    interleaved = array.array("f", bytes(4 * len(channels) * len(channels[0])))
    for c, samples in enumerate(channels):
        interleaved[c::len(channels)] = samples
    body = interleaved.tobytes()
    fmt = struct.pack("<HHIIHH", 3, len(channels), rate, rate * 4 * len(channels), 4 * len(channels), 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(body)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(body)) + body)


def read_bounce(paths):
    """A bounce's stereo audio from its two mono source files."""
    return [read_wav(path)[0] for path in paths]


def describe_difference(a, b):
    if len(a) != len(b) or any(len(x) != len(y) for x, y in zip(a, b)):
        return "lengths differ: %s vs %s" % ([len(x) for x in a], [len(y) for y in b])
    for c, (x, y) in enumerate(zip(a, b)):
        differing = [i for i in range(len(x)) if x[i] != y[i]]
        if differing:
            largest = max(abs(x[i] - y[i]) for i in differing)
            return f"channel {c}: {len(differing)} samples differ, from sample {differing[0]}, by up to {largest:.6g}"
    return None


# --------------------------------------------------------------------------------------------
# Ardour

class ArdourCrashed(RuntimeError):
    """An Ardour tool ended by a signal."""


class Ardour:
    """Ardour's tools in a temporary home of their own: configuration, caches and scripts."""

    def __init__(self, root, vst3_bundle, lv2_bundle):
        self.root = root
        self.home = os.path.join(root, "home")
        self.config = os.path.join(self.home, ".config")
        config_dir = os.path.join(self.config, f"ardour{ARDOUR_VERSION}")
        os.makedirs(os.path.join(config_dir, "scripts"))
        shutil.copy(os.path.join(HERE, "TestSignal.lua"), os.path.join(config_dir, "scripts"))

        # The Dummy backend is hidden unless asked for; VST3s are looked for beside our bundle.
        # Automation points stay on the frames they are given (a list in music time puts them on
        # its grid of ticks); an export starts without a fade-in of the transport, and after two
        # seconds of pre-roll (see run_automation).
        with open(os.path.join(config_dir, "config"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<Ardour>\n  <Config>\n'
                    '    <Option name="hide-dummy-backend" value="0"/>\n'
                    f'    <Option name="plugin-path-vst3" value="{os.path.dirname(vst3_bundle)}"/>\n'
                    '    <Option name="default-automation-time-domain" value="AudioTime"/>\n'
                    '    <Option name="use-transport-fades" value="0"/>\n'
                    f'    <Option name="export-preroll" value="{EXPORT_PREROLL_SECONDS}"/>\n'
                    '  </Config>\n</Ardour>\n')
        os.makedirs(os.path.join(config_dir, "export"))
        for name, text in EXPORT_FILES.items():
            with open(os.path.join(config_dir, "export", name), "w") as f:
                f.write(text)

        self.environment = dict(os.environ,
                                HOME=self.home,
                                XDG_CONFIG_HOME=self.config,
                                XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                                XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                                LV2_PATH=os.path.dirname(lv2_bundle),
                                LD_LIBRARY_PATH=ARDOUR_LIB,
                                ARDOUR_DATA_PATH=f"/usr/share/ardour{ARDOUR_VERSION}",
                                ARDOUR_CONFIG_PATH=f"/etc/ardour{ARDOUR_VERSION}",
                                ARDOUR_DLL_PATH=ARDOUR_LIB,
                                LIBC_FATAL_STDERR_="1")  # the C library's fatal messages into the output
        self.environment.pop("DISPLAY", None)

    def run(self, command, extra_environment=None):
        environment = dict(self.environment, **(extra_environment or {}))
        result = subprocess.run(command, env=environment, cwd=self.root, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, timeout=RUN_SECONDS, text=True, errors="replace")
        if result.returncode != 0 and not self.teardown_abort(result):
            print(result.stdout)
            failure = ArdourCrashed if result.returncode < 0 else RuntimeError
            raise failure(f"{os.path.basename(command[0])} exited with {result.returncode}")
        return result.stdout

    @staticmethod
    def teardown_abort(result):
        """A step that reported "done" has written everything. Debian 13's Ardour 8 session tool
        aborts as it exits ("FATAL: exception not rethrown"), with or without any plug-in loaded;
        Debian 12's Ardour 7 session tool, once it has exported with its engine running, now and
        then crashes as it exits (a segmentation fault, or the C library's "free(): invalid next
        size"), with or without any plug-in on the track."""
        if "QUORVELLE\tdone\n" not in result.stdout:
            return False
        if ARDOUR_VERSION == 8:
            return result.returncode == -6 and "FATAL: exception not rethrown" in result.stdout
        return result.returncode in (-6, -11) and "QUORVELLE\texport\t" in result.stdout

    def scan_vst3(self, bundle):
        """The session tool only reads the plug-in cache that Ardour's scanner writes."""
        self.run([VST3_SCANNER, "--force", bundle])

    def session_step(self, step, session, plugin_format, settings="", watch_announcements=False, inputs=2, bypassed=False,
                     buffer_size=None, automation=""):
        command = [LUA_SESSION, os.path.join(HERE, "ardour_session.lua")]
        if watch_announcements:
            script = os.path.join(self.root, "announcements.gdb")
            with open(script, "w") as f:
                f.write(PROPERTY_ANNOUNCEMENTS)
            command = ["gdb", "-batch", "-nx", "-x", script, "--args"] + command
        environment = {"QUORVELLE_STEP": step, "QUORVELLE_SESSION": session,
                       "QUORVELLE_FORMAT": plugin_format, "QUORVELLE_SETTINGS": settings,
                       "QUORVELLE_SAMPLES": str(SAMPLES), "QUORVELLE_INPUTS": str(inputs),
                       "QUORVELLE_BYPASSED": "1" if bypassed else "0",
                       "QUORVELLE_AUTOMATION": automation, "QUORVELLE_PRESET": EXPORT_PRESET,
                       **({"QUORVELLE_BUFFER": str(buffer_size)} if buffer_size else {})}
        # The export steps' engine runs while the session is made or loaded, and Ardour 7's session
        # tool then crashes now and then at any point (as it does with no plug-in inserted): these
        # steps make a new session, or only read the saved one, and can be tried again.
        attempts = 3 if step in ("automated", "reexport") else 1
        for attempt in range(1, attempts + 1):
            try:
                output = self.run(command, environment)
                break
            except ArdourCrashed as crash:
                if attempt == attempts:
                    raise
                print(f"the {step} step of the {plugin_format} session: {crash}; once more")
                if step == "automated":
                    shutil.rmtree(session, ignore_errors=True)
        reports = [line.split("\t")[1:] for line in output.splitlines() if line.startswith("QUORVELLE\t")]
        if ["done"] not in reports:
            print(output)
            raise RuntimeError(f"the {step} step of the {plugin_format} session did not finish")
        return reports


# --------------------------------------------------------------------------------------------
# Stored state

def stored_plugin_state(session_file, plugin_format):
    """The plug-in's own state as the session stores it: the VST3 chunk, or the LV2 state string
    from the state folder that the session names."""
    root = ElementTree.parse(session_file).getroot()
    for processor in root.iter("Processor"):
        if processor.get("name") != "Quorvelle Free":
            continue
        if plugin_format == "VST3":
            return processor.find("vst3").find("chunk").text.strip()
        state_dir = processor.find("lv2").get("state-dir")
        state_ttl = os.path.join(os.path.dirname(session_file), "plugins", processor.get("id"), state_dir, "state.ttl")
        with open(state_ttl) as f:
            return re.search(r'StateString> "([^"]+)"', f.read()).group(1)
    raise ValueError(f"no plug-in in {session_file}")


def decode_juce_base64(text):
    """JUCE's MemoryBlock::toBase64Encoding: the size, a dot, then 6 bits per character (least
    significant first) from its own alphabet."""
    size, _, digits = text.partition(".")
    alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    bits = sum(alphabet.index(c) << (6 * i) for i, c in enumerate(digits))
    return (bits & ((1 << (8 * int(size))) - 1)).to_bytes(int(size), "little")


def parameters_in_state(state):
    """The PARAM values of an LV2 state string: JUCE's binary wrapping of the state XML."""
    data = decode_juce_base64(state)
    magic, length = struct.unpack("<II", data[:8])
    assert magic == 0x21324356
    tree = ElementTree.fromstring(data[8:8 + length])
    return {p.get("id"): float(p.get("value")) for p in tree.iter("PARAM")}


# --------------------------------------------------------------------------------------------

def find_reports(reports, kind, *keys):
    return [r[len(keys) + 1:] for r in reports if r[0] == kind and tuple(r[1:len(keys) + 1]) == keys]


def vst3_settings_text():
    return ";".join(f"{name}={normalised!r}" for _, _, name, normalised in SETTINGS)


def run_renderer(render, channels, root, name, arguments):
    """quorvelle-render's output for the given input channels, with no tail."""
    input_wav = os.path.join(root, f"input-{name}.wav")
    write_wav(input_wav, channels)
    reference_wav = os.path.join(root, f"reference-{name}.wav")
    subprocess.run([render, "--tail", "0"] + arguments + [input_wav, reference_wav], check=True, timeout=RUN_SECONDS,
                   stdout=subprocess.DEVNULL)
    return read_wav(reference_wav)


def render_reference(render, channels, root, name, extra_settings=()):
    """quorvelle-render's output for the given input channels and the test's settings."""
    arguments = [a for pid, plain, _, _ in SETTINGS for a in ("--set", f"{pid}={plain:g}")]
    arguments += [a for setting in extra_settings for a in ("--set", setting)]
    return run_renderer(render, channels, root, name, arguments)


def energy(samples):
    return sum(x * x for x in samples)


def run_mono_track(ardour, render, root):
    """A mono track whose output is stereo, with the VST3 inserted and the track's channel
    connected to its first input pin alone: Ardour gives the plug-in a mono input and a stereo
    output, and both sides carry the effect, exactly as a stereo input carrying the track's signal
    on both sides would. (Connected to the second pin too, as Ardour connects it by default, the
    plug-in gets the signal on both sides of a stereo input.)"""
    session = os.path.join(root, "session-vst3-mono")
    created = ardour.session_step("create", session, "VST3", vst3_settings_text(), inputs=1)

    streams = find_reports(created, "streams")
    check(streams == [["1", "2", "1"]], f"VST3 on a mono track: the insert has {streams} (inputs, outputs, "
                                        "connected input pins), not 1, 2 and 1")

    (region,) = find_reports(created, "input")
    check(len(region) == 1, f"VST3 on a mono track: the input region has {len(region)} channels")
    signal = read_wav(region[0])[0]

    bounce = read_bounce(find_reports(created, "bounce", "first")[0])
    if not check(len(bounce) == 2, f"VST3 on a mono track: the bounce has {len(bounce)} channels, not 2"):
        return

    left, right = energy(bounce[0]), energy(bounce[1])
    print(f"VST3 on a mono track: output energy {left:.3f} left, {right:.3f} right")
    check(left > 1.0 and 0.5 < right / left < 2.0,
          f"VST3 on a mono track: output energy {left:.3f} left, {right:.3f} right")

    difference = describe_difference(bounce, render_reference(render, [signal, signal], root, "vst3-mono"))
    check(difference is None, f"VST3 on a mono track: the bounce differs from quorvelle-render "
                              f"of the track's signal on both sides: {difference}")


def run_bypass_button(ardour, plugin_format, render, root):
    """The insert's bypass button, pressed before the bounce: it switches BYPASS, so the bounce is
    quorvelle-render's with BYPASS on (the engine running on behind the dry signal), and BYPASS is
    what Ardour's control and the stored state show."""
    session = os.path.join(root, "session-bypassed-" + plugin_format.lower())
    if plugin_format == "VST3":
        settings_text = vst3_settings_text()
    else:
        settings_text = ";".join(f"property-{LV2_URI}:{pid}={plain!r}" for pid, plain, _, _ in SETTINGS)
    created = ardour.session_step("create", session, plugin_format, settings_text, bypassed=True)

    check(find_reports(created, "bypassed") == [["true", "true"]],
          f"{plugin_format}: the button left the insert {find_reports(created, 'bypassed')} (bypassed, running)")

    bounce = read_bounce(find_reports(created, "bounce", "first")[0])
    reference = render_reference(render, read_bounce(find_reports(created, "input")[0]), root,
                                 "bypassed-" + plugin_format, ["bp=1"])
    difference = describe_difference(bounce, reference)
    check(difference is None, f"{plugin_format} with the bypass button pressed: the bounce differs from "
                              f"quorvelle-render with BYPASS on: {difference}")

    if plugin_format == "VST3":
        shown = {name: float(value) for name, value, _ in find_reports(created, "control", "created")}
        check(shown.get("BYPASS") == 1.0, f"VST3: with the bypass button pressed Ardour shows BYPASS = {shown.get('BYPASS')}")
    else:
        held = parameters_in_state(stored_plugin_state(os.path.join(session, os.path.basename(session) + ".ardour"), "LV2"))
        check(held.get("bp") == 1.0, f"LV2: with the bypass button pressed the plug-in stores bp = {held.get('bp')}")


def run_automation(ardour, plugin_format, render, root):
    """DECAY stepping and ALGORITHM A changing through Ardour's automation, the session exported
    once with the engine at 64 frames per cycle and once, reopened, at 1024 (one session, so that
    both play the same region). Ardour ends a cycle's run of the plug-in at every automation point
    and sets the new value for the rest, the choice parameter's as well as DECAY's, so each change
    reaches the plug-in on its own frame whatever the cycle size: both exports are bit-identical
    to each other and to quorvelle-render's output with each change at its frame.

    Ardour runs the plug-in from its insertion on (while the session is set up, in real time) and
    through the export's pre-roll of silence; the renderer's reference therefore starts with as
    much silence, cut off again afterwards. The state after it is the same however long the
    silence lasted only for algorithms without modulation oscillators, which run on through
    silence, hence the choice of algorithms here."""
    if plugin_format == "VST3":
        def control(pid, plain):
            name, plain_range = VST3_PARAMETERS[pid]
            return name, plain / plain_range
    else:
        def control(pid, plain):
            return f"property-{LV2_URI}:{pid}", plain

    # A step is a point with the old value on the frame before the change and one with the new
    # value on the change's frame, so that Ardour's interpolation between points changes nothing.
    points = {}
    for frame, pid, plain in AUTOMATION:
        name, value = control(pid, plain)
        if points.get(name):
            points[name].append((frame - 1, points[name][-1][1]))
        points.setdefault(name, []).append((frame, value))
    automation = ";".join(f"{name}=" + ",".join(f"{frame}@{value!r}" for frame, value in steps)
                          for name, steps in points.items())
    settings = ";".join("%s=%r" % control(pid, plain) for pid, plain in AUTOMATED_SETTINGS)

    session = os.path.join(root, f"session-automated-{plugin_format.lower()}")
    exports = {}
    for step, buffer_size in zip(("automated", "reexport"), BUFFER_SIZES):
        reports = ardour.session_step(step, session, plugin_format, settings, buffer_size=buffer_size,
                                      automation=automation)
        if step == "automated":
            region = read_bounce(find_reports(reports, "input")[0])
            held = sorted((name, int(frame)) for name, frame, _ in find_reports(reports, "point"))
            check(held == sorted((name, frame) for name, steps in points.items() for frame, _ in steps),
                  f"{plugin_format}: Ardour holds the automation points on the frames {held}")
        (cycle, path), = find_reports(reports, "export")
        check(cycle == str(buffer_size), f"{plugin_format}: exported at {cycle} frames per cycle, not {buffer_size}")
        exports[buffer_size] = read_wav(path)

    difference = describe_difference(exports[BUFFER_SIZES[0]], exports[BUFFER_SIZES[1]])
    check(difference is None, f"{plugin_format}: the automated exports at {BUFFER_SIZES[0]} and {BUFFER_SIZES[1]} "
                              f"frames per cycle differ: {difference}")

    lead_in = EXPORT_PREROLL_SECONDS * 48000
    arguments = [a for frame, pid, plain in AUTOMATION if frame == 0 for a in ("--set", f"{pid}={plain:g}")]
    arguments += [a for pid, plain in AUTOMATED_SETTINGS for a in ("--set", f"{pid}={plain:g}")]
    arguments += [a for frame, pid, plain in AUTOMATION if frame > 0
                  for a in ("--at", f"@{lead_in + frame}", f"{pid}={plain:g}")]
    silence = array.array("f", bytes(4 * lead_in))
    reference = run_renderer(render, [silence + channel for channel in region], root,
                             "automated-" + plugin_format, arguments)
    difference = describe_difference(exports[BUFFER_SIZES[0]], [channel[lead_in:] for channel in reference])
    check(difference is None, f"{plugin_format}: the automated export differs from quorvelle-render with the "
                              f"same changes on the same frames: {difference}")


def run_format(ardour, plugin_format, render, root):
    session = os.path.join(root, "session-" + plugin_format.lower())

    if plugin_format == "VST3":
        settings = {name: normalised for _, _, name, normalised in SETTINGS}
    else:
        settings = {f"property-{LV2_URI}:{pid}": plain for pid, plain, _, _ in SETTINGS}
    settings_text = ";".join(f"{name}={value!r}" for name, value in settings.items())

    created = ardour.session_step("create", session, plugin_format, settings_text)
    # Watching the announcements takes gdb, which a system without development tools lacks.
    watch = plugin_format == "LV2" and shutil.which("gdb") is not None
    if plugin_format == "LV2" and not watch:
        print("gdb is not installed: the LV2's announcements after reopening are not watched")
    reopened = ardour.session_step("reopen", session, plugin_format, watch_announcements=watch)

    def find(reports, kind, *keys):
        return [r[len(keys) + 1:] for r in reports if r[0] == kind and tuple(r[1:len(keys) + 1]) == keys]

    plugins = find(created, "plugin", plugin_format)
    check(plugins == [["Quorvelle Free|Brellmark"]],
          f"{plugin_format}: Ardour lists {plugins}, not one 'Quorvelle Free' by 'Brellmark'")

    # The reference: the renderer over the region's audio, with the same settings.
    input_wav = os.path.join(root, f"input-{plugin_format}.wav")
    write_wav(input_wav, read_bounce(find(created, "input")[0]))
    reference_wav = os.path.join(root, f"reference-{plugin_format}.wav")
    arguments = ["--tail", "0"] + [a for pid, plain, _, _ in SETTINGS for a in ("--set", f"{pid}={plain:g}")]
    subprocess.run([render] + arguments + [input_wav, reference_wav], check=True, timeout=RUN_SECONDS,
                   stdout=subprocess.DEVNULL)
    reference = read_wav(reference_wav)

    # Both formats start their first bounce freshly activated. Ardour restarts a VST3 for every
    # bounce, but it leaves an LV2 running, and the reopened one has run on silence since the
    # session was loaded: its bounce starts without the start-up fade of a fresh instance.
    bounces = [("first", created)] + ([("reopened", reopened)] if plugin_format == "VST3" else [])
    for name, reports in bounces:
        difference = describe_difference(read_bounce(find(reports, "bounce", name)[0]), reference)
        check(difference is None, f"{plugin_format} {name} bounce differs from quorvelle-render: {difference}")

    saved = stored_plugin_state(os.path.join(session, os.path.basename(session) + ".ardour"), plugin_format)
    resaved = stored_plugin_state(os.path.join(session, "reopened.ardour"), plugin_format)
    check(saved == resaved, f"{plugin_format}: the stored state changed across reopening")

    controls = find(reopened, "control", "reopened")
    if plugin_format == "VST3":
        shown = {name: float(value) for name, value, _ in controls}
        for name, value in settings.items():
            check(abs(shown.get(name, float("nan")) - value) < 1e-6,
                  f"VST3: after reopening Ardour shows {name} = {shown.get(name)}, set to {value}")
    else:
        # Ardour 7 keeps no value for an LV2 property control across reopening, and takes none
        # from the plug-in: it shows 0 whatever the plug-in holds. The values set through its
        # controls must have reached the plug-in and come back with its state.
        held = parameters_in_state(resaved)
        for pid, plain, _, _ in SETTINGS:
            check(held.get(pid) == plain, f"LV2: after reopening the plug-in holds {pid} = {held.get(pid)}, set to {plain}")

        # ... and the plug-in tells Ardour every value once it is loaded again.
        if not watch:
            return
        announced = {int(urid) for (urid,) in find(reopened, "announced")}
        untold = sorted(name for name, _, urid in controls if name.startswith("property-") and int(urid) not in announced)
        check(not untold, f"LV2: after reopening the plug-in never told Ardour {untold}")


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2

    vst3_bundle, lv2_bundle, render = (os.path.abspath(a) for a in sys.argv[1:])

    if not (os.path.exists(LUA_SESSION) and os.path.exists(VST3_SCANNER)):
        print("Ardour is not installed (scripts/dev installs it): skipped")
        return 77

    with tempfile.TemporaryDirectory(prefix="quorvelle-ardour-") as root:
        ardour = Ardour(root, vst3_bundle, lv2_bundle)
        ardour.scan_vst3(vst3_bundle)
        for plugin_format in ("VST3", "LV2"):
            run_format(ardour, plugin_format, render, root)
            run_bypass_button(ardour, plugin_format, render, root)
            run_automation(ardour, plugin_format, render, root)
        run_mono_track(ardour, render, root)

    print("%d check(s) failed" % len(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
