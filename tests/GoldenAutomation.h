#pragma once

// The golden renders whose parameters move mid-block, as quorvelle-render's arguments. Their
// fingerprints (tests/data/golden_automation.txt) are recorded from the processor's literal path
// in-process; the Linux renderer and, under Wine, the Windows renderer must give the same bits.

#include "GoldenInput.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace GoldenAutomation
{
    struct Case
    {
        std::string name;
        int rate;
        int block;
        juce::StringArray arguments; // --set and --at, in order
    };

    inline std::vector<Case> cases()
    {
        return {
            // A fade of DECAY on the plate alone, fully wet, off the block grid.
            { "decay-fade/block512@48000", 48000, 512,
              { "--set", "algoa=ROD", "--set", "blendx=0", "--set", "blendy=100", "--set", "mix=100", "--set", "dk=100",
                "--at", "0.2", "dk=80", "--at", "0.3", "dk=60", "--at", "0.4", "dk=40", "--at", "@22222", "dk=20", "--at", "0.6", "dk=0" } },

            // Slot switches: two at one frame, one during the fade of another.
            { "slot-switches/block256@44100", 44100, 256,
              { "--at", "@11111", "algoa=CAN", "--at", "0.5", "algob=REVERDOX", "--at", "0.5", "algoc=CLEAN CRUSH",
                "--at", "@23000", "algod=SHIMUP2" } },

            // The pad, the filters, WARP, LEVEL and X-MIX moving; bypass released mid-ramp; two
            // values of DECAY at one frame, the later one holding.
            { "pad-filters-bypass/block100@96000", 96000, 100,
              { "--at", "@5003", "blendx=0", "--at", "@5003", "blendy=100", "--at", "@20000", "lpf=900", "--at", "@30001", "hpf=300",
                "--at", "0.4", "bp=1", "--at", "@38900", "bp=0", "--at", "@50000", "dk=10", "--at", "@50000", "dk=95",
                "--at", "@60000", "srr=40", "--at", "@70000", "vol=0.5", "--at", "@80000", "mix=20" } },
        };
    }

    /** One second of the test signal in stereo. */
    inline juce::AudioBuffer<float> inputBuffer (int rate)
    {
        juce::AudioBuffer<float> b (2, rate);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < rate; ++i)
                b.setSample (ch, i, goldenInput (ch, i, rate));
        return b;
    }

    /** FNV-1a over the bit patterns of every sample, channel after channel, as 16 hex digits. */
    inline std::string fingerprint (const juce::AudioBuffer<float>& b)
    {
        uint64_t hash = 1469598103934665603ull;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                uint32_t bits;
                const float v = b.getSample (ch, i);
                std::memcpy (&bits, &v, sizeof (bits));
                for (int k = 0; k < 4; ++k)
                {
                    hash ^= (bits >> (8 * k)) & 0xFFu;
                    hash *= 1099511628211ull;
                }
            }
        return juce::String::toHexString ((juce::int64) hash).paddedLeft ('0', 16).toStdString();
    }

    /** The fingerprints recorded in `file`, by case name. */
    inline std::map<std::string, std::string> recorded (const juce::File& file)
    {
        std::map<std::string, std::string> result;
        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());
        for (auto& line : lines)
            if (line.contains (" "))
                result[line.upToFirstOccurrenceOf (" ", false, false).toStdString()] = line.fromFirstOccurrenceOf (" ", false, false).trim().toStdString();
        return result;
    }
}
