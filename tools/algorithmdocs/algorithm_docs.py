#!/usr/bin/python3
"""Writes docs/algorithms.md and its figures from the renderer's output: for each of the twelve
algorithms (in all four slots, X-MIX 100 so that only the effect is heard) its response to a short
burst at 48000 Hz as a spectrogram (DECAY 50), its energy decay curves at DECAY 0, 50 and 100, and
a table of decay times.

    /usr/bin/python3 tools/algorithmdocs/algorithm_docs.py RENDERER [DOCS FOLDER]

Debian's python3-numpy and python3-matplotlib draw the figures (scripts/dev docs installs them).
The decay time is measured as tests/AlgorithmDocsTests.cpp measures it, which checks the table:

- input: RATE / 10 silent frames (the processor fades the effect in after it starts), then a burst
  of BURST_FRAMES frames at 0.5 on both sides, then TAIL_SECONDS of the renderer's tail;
- energy e[n] = left[n]^2 + right[n]^2 from the burst on, its backward integral (the energy decay
  curve) in dB below its start;
- decay time: twice the time from the curve's fall to -5 dB to its fall to -35 dB (the time to
  -60 dB, extrapolated); "> 60 s" where -35 dB is not reached within 60 s of the burst; "n/a" for
  the simple sources, which do not decay.
"""

import os
import struct
import subprocess
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

RATE = 48000
LEAD_FRAMES = RATE // 10
BURST_FRAMES = 48
TAIL_SECONDS = 120
LIMIT_SECONDS = 60
DECAYS = (0, 50, 100)
ALGORITHMS = ["CELL", "ROD", "CAN", "REVERDOX", "SKYNET1", "SKYNET2", "SHIMUP1", "SHIMUP2",
              "SHIMDOWN", "CLEAN CRUSH", "WHITE NOISE", "SILENCE"]
SIMPLE_SOURCES = {"CLEAN CRUSH", "WHITE NOISE", "SILENCE"}
KINDS = {"CELL": "reverb", "ROD": "reverb", "CAN": "reverb", "REVERDOX": "multi-tap echo",
         "SKYNET1": "reverb", "SKYNET2": "reverb", "SHIMUP1": "shimmer", "SHIMUP2": "shimmer",
         "SHIMDOWN": "shimmer", "CLEAN CRUSH": "simple source", "WHITE NOISE": "simple source",
         "SILENCE": "simple source"}


def write_wav(path, frames):
    data = np.asarray(frames, dtype="<f4").tobytes()
    fmt = struct.pack("<HHIIHH", 3, 2, RATE, RATE * 8, 8, 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(data)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data)


def read_wav(path):
    with open(path, "rb") as f:
        riff = f.read()
    position, channels = 12, 2
    while position + 8 <= len(riff):
        name, size = riff[position:position + 4], struct.unpack("<I", riff[position + 4:position + 8])[0]
        body = riff[position + 8:position + 8 + size]
        if name == b"fmt ":
            channels = struct.unpack("<H", body[2:4])[0]
        elif name == b"data":
            return np.frombuffer(body, dtype="<f4").reshape(-1, channels).astype(np.float64)
        position += 8 + size + (size & 1)
    raise ValueError("no data in " + path)


def render(renderer, folder, algorithm, decay):
    """The renderer's output from the burst on, as (frames, 2) doubles."""
    source, result = os.path.join(folder, "burst.wav"), os.path.join(folder, "response.wav")
    if not os.path.exists(source):
        signal = np.zeros((LEAD_FRAMES + BURST_FRAMES, 2))
        signal[LEAD_FRAMES:] = 0.5
        write_wav(source, signal)
    settings = ["--set", "mix=100", "--set", "dk=%d" % decay]
    for slot in "abcd":
        settings += ["--set", "algo%s=%d" % (slot, algorithm)]
    subprocess.run([renderer] + settings + ["--tail", str(TAIL_SECONDS), source, result],
                   check=True, stdout=subprocess.DEVNULL)
    return read_wav(result)[LEAD_FRAMES:]


def decay_curve(response):
    """The energy decay curve in dB below its start (-inf once the energy has run out)."""
    energy = response[:, 0] ** 2 + response[:, 1] ** 2
    remaining = np.cumsum(energy[::-1])[::-1]
    with np.errstate(divide="ignore"):
        return 10.0 * np.log10(remaining / remaining[0]) if remaining[0] > 0 else np.full(len(energy), -np.inf)


def decay_time(curve):
    """Seconds to -60 dB from the fall between -5 and -35 dB; None where -35 dB comes after 60 s."""
    t5 = int(np.argmax(curve <= -5.0))
    t35 = int(np.argmax(curve <= -35.0))
    if curve[t35] > -35.0 or t35 >= LIMIT_SECONDS * RATE:
        return None
    return 2.0 * (t35 - t5) / RATE


def shown(seconds):
    return "> 60 s" if seconds is None else "%.3g s" % seconds


def figure(name, response, curves, path):
    fig, (spectrum, decays) = plt.subplots(1, 2, figsize=(10, 3.2), dpi=80,
                                           gridspec_kw={"width_ratios": [1.5, 1]})
    shown_seconds = 6.0
    mono = (response[:int(shown_seconds * RATE), 0] + response[:int(shown_seconds * RATE), 1]) / 2.0
    if np.any(mono != 0.0):
        with np.errstate(divide="ignore"):
            spectrum.specgram(mono, NFFT=1024, Fs=RATE, noverlap=768, cmap="magma", vmin=-150, vmax=-40)
    spectrum.set_ylim(0, 20000)
    spectrum.set_xlabel("seconds after the burst")
    spectrum.set_ylabel("Hz")
    spectrum.set_title("%s, DECAY 50: spectrogram" % name)
    for decay, curve in zip(DECAYS, curves):
        t = np.arange(1, len(curve) + 1) / RATE
        decays.plot(t, curve, label="DECAY %d" % decay)
    decays.set_xscale("log")
    decays.set_xlim(0.01, LIMIT_SECONDS)
    decays.set_ylim(-90, 2)
    decays.set_xlabel("seconds after the burst (logarithmic)")
    decays.set_ylabel("dB")
    decays.set_title("energy decay")
    decays.grid(True, alpha=0.3)
    decays.legend(loc="upper right", fontsize="small")
    fig.tight_layout()
    fig.savefig(path, metadata={"Software": None})
    plt.close(fig)


def main(argv):
    renderer = argv[1]
    docs = argv[2] if len(argv) > 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs")
    images = os.path.join(docs, "images", "algorithms")
    os.makedirs(images, exist_ok=True)
    rows = []
    sections = []
    with tempfile.TemporaryDirectory() as folder:
        for index, name in enumerate(ALGORITHMS):
            responses = [render(renderer, folder, index, decay) for decay in DECAYS]
            curves = [decay_curve(r) for r in responses]
            times = ["n/a"] * 3 if name in SIMPLE_SOURCES else [shown(decay_time(c)) for c in curves]
            rows.append("| %s | %s | %s |" % (name, KINDS[name], " | ".join(times)))
            picture = name.lower().replace(" ", "-") + ".png"
            figure(name, responses[1], curves, os.path.join(images, picture))
            sections.append("### %s\n\n![%s: spectrogram and energy decay](images/algorithms/%s)\n" % (name, name, picture))
            print("%-12s %s" % (name, "  ".join(times)))

    page = """# The twelve algorithms

What each algorithm does to a short burst: a spectrogram of its response at DECAY 50 (time across,
frequency up, brighter is louder) and its energy decay curves at DECAY 0, 50 and 100, from the
renderer's output at 48000 Hz with the algorithm in all four slots and X-MIX at 100 (the effect
alone), every other setting at its default. `scripts/dev docs` makes this page and its figures
(`tools/algorithmdocs/algorithm_docs.py`); a test checks the table against what the build renders.

## Decay times

The time each takes to fall by 60 dB, extrapolated from its fall from -5 to -35 dB on its energy
decay curve. "> 60 s": not down by 35 dB within a minute. The simple sources do not decay: CLEAN
CRUSH only reduces the sample rate and bit depth of what comes in, WHITE NOISE plays noise whatever
comes in, SILENCE plays nothing.

| algorithm | kind | DECAY 0 | DECAY 50 | DECAY 100 |
|---|---|---|---|---|
%s

## Spectrograms and energy decay

%s""" % ("\n".join(rows), "\n".join(sections))
    with open(os.path.join(docs, "algorithms.md"), "w") as f:
        f.write(page)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
