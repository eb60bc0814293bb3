#include "DemoPhrase.h"

#include "engine/ExactMath.h"

#include <cmath>
#include <vector>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // The phrase takes its exponentials and sines from the engine's own functions, not from the
    // platform's: the renderer's demonstration gives the same samples on every platform.

    double midiToHertz (int note) { return 440.0 * ExactMath::exp2 ((note - 69) / 12.0); }

    /** A deterministic white-noise source, so that every render of the demo is identical. */
    struct Noise
    {
        uint32_t state = 0x1234567u;
        float next() { state = state * 1664525u + 1013904223u; return (float) ((state >> 8) * (1.0 / 8388608.0) - 1.0); }
    };

    void addPluck (juce::AudioBuffer<float>& out, double rate, double startSeconds, int note, float gain, float pan, Noise& noise)
    {
        // Karplus-Strong: a noise burst circulating in a damped delay the length of one period.
        const int period = juce::jmax (2, (int) ExactMath::roundToInteger (rate / midiToHertz (note)));
        std::vector<float> line ((size_t) period);
        for (auto& s : line)
            s = noise.next();

        const int start = (int) (startSeconds * rate);
        const int length = juce::jmin (out.getNumSamples() - start, (int) (1.6 * rate));
        float previous = 0.0f;

        for (int i = 0; i < length; ++i)
        {
            auto& s = line[(size_t) (i % period)];
            const float value = s;
            s = 0.996f * 0.5f * (s + previous);
            previous = value;
            out.addSample (0, start + i, value * gain * (1.0f - pan));
            out.addSample (1, start + i, value * gain * pan);
        }
    }

    void addDrum (juce::AudioBuffer<float>& out, double rate, double startSeconds, Noise& noise)
    {
        // A pitched body falling from 160 to 50 Hz plus a short noise snap.
        const int start = (int) (startSeconds * rate);
        const int length = juce::jmin (out.getNumSamples() - start, (int) (0.5 * rate));
        double phase = 0.0;

        for (int i = 0; i < length; ++i)
        {
            const double t = i / rate;
            const double frequency = 50.0 + 110.0 * ExactMath::exp (-t * 30.0);
            phase += 2.0 * pi * frequency / rate;
            const float body = (float) (ExactMath::sin (phase) * ExactMath::exp (-t * 9.0));
            const float snap = noise.next() * (float) ExactMath::exp (-t * 60.0) * 0.35f;
            const float value = 0.8f * (body + snap);
            out.addSample (0, start + i, value);
            out.addSample (1, start + i, value);
        }
    }

    void addChord (juce::AudioBuffer<float>& out, double rate, double startSeconds, double seconds, std::initializer_list<int> notes)
    {
        // Soft, slightly detuned tones with a slow attack and release.
        const int start = (int) (startSeconds * rate);
        const int length = juce::jmin (out.getNumSamples() - start, (int) (seconds * rate));
        int voice = 0;

        for (auto note : notes)
        {
            const double frequency = midiToHertz (note) * (1.0 + 0.002 * (voice % 2 == 0 ? 1 : -1));
            const float pan = 0.3f + 0.4f * (float) voice / (float) juce::jmax (1, (int) notes.size() - 1);

            for (int i = 0; i < length; ++i)
            {
                const double t = i / rate;
                const double envelope = std::min ({ 1.0, t / 0.4, (seconds - t) / 0.6 });
                const double phase = 2.0 * pi * frequency * t;
                const float value = (float) (0.09 * envelope * (ExactMath::sin (phase) + 0.3 * ExactMath::sin (2.0 * phase) + 0.12 * ExactMath::sin (3.0 * phase)));
                out.addSample (0, start + i, value * (1.0f - pan));
                out.addSample (1, start + i, value * pan);
            }
            ++voice;
        }
    }
}

juce::AudioBuffer<float> DemoPhrase::generate (double sampleRate)
{
    juce::AudioBuffer<float> out (2, (int) std::ceil (8.0 * sampleRate));
    out.clear();
    Noise noise;

    const int melody[] = { 64, 67, 71, 74, 72, 67 };
    for (int k = 0; k < 6; ++k)
        addPluck (out, sampleRate, 0.25 * k, melody[k], 0.5f, k % 2 == 0 ? 0.35f : 0.65f, noise);

    addDrum (out, sampleRate, 1.75, noise);
    addChord (out, sampleRate, 2.25, 2.5, { 52, 59, 64, 67, 71 });
    addPluck (out, sampleRate, 4.0, 76, 0.45f, 0.5f, noise);

    return out; // the last three seconds are silent, for the tail
}
