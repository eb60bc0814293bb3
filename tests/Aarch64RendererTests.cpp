// The 64-bit ARM renderer, run under qemu-aarch64-static, against this machine's one: for every
// algorithm, at rates from 44100 to 192000 Hz, with odd block sizes and parameters changed while
// the demo renders, both write the same file byte for byte.

#include "RendererProcess.h"

#include <gtest/gtest.h>

namespace
{
    // The loop bound and the modulus in armCases() are both a literal 12, so they must change
    // along with this list.
    const char* const algorithmNames[] = { "CELL", "ROD", "CAN", "REVERDOX", "SKYNET1", "SKYNET2",
                                           "SHIMUP1", "SHIMUP2", "SHIMDOWN", "CLEAN CRUSH", "WHITE NOISE", "SILENCE" };

    struct ArmCase
    {
        juce::String name;
        juce::StringArray arguments;
    };

    std::vector<ArmCase> armCases()
    {
        const int rates[] = { 44100, 48000, 88200, 96000, 176400, 192000 };
        const int blocks[] = { 1, 7, 113, 256 };
        std::vector<ArmCase> cases;

        // The rate repeats every 6 cases and the block size every 4, so the 12 cases give 12
        // different pairs: 44100 Hz, for instance, comes with block 1 (k = 0) and block 113 (k =
        // 6).
        for (int k = 0; k < 12; ++k)
        {
            const juce::String rate (rates[k % 6]), block (blocks[k % 4]);
            // The offset of 5 makes each name serve once as algoa and once as algob, never paired
            // with itself. For k = 5 that is SKYNET2 with WHITE NOISE, dk=45, at 192000 Hz in
            // blocks of 7.
            juce::StringArray arguments { "--demo", "--rate", rate, "--block", block, "--tail", "0.5",
                                          "--set", "algoa=" + juce::String (algorithmNames[k]),
                                          "--set", "algob=" + juce::String (algorithmNames[(k + 5) % 12]),
                                          "--set", "dk=" + juce::String (k * 9) };
            // Every other case moves the pad, the clock and the filters while it plays.
            if (k % 2 == 1)
                arguments.addArray ({ "--at", "0.3", "blendx=80", "--at", "@20001", "srr=45",
                                      "--at", "0.7", "lpf=2500", "--at", "0.9", "algob=SHIMDOWN" });
            cases.push_back ({ juce::String (algorithmNames[k]) + "@" + rate + "/block" + block, arguments });
        }

        // Leaves block size, tail and parameters unset, so the renderer's own defaults are
        // compared too.
        cases.push_back ({ "defaults@48000", { "--demo", "--rate", "48000" } });
        return cases;
    }
}

TEST (Aarch64Renderer, GivesThisMachinesFilesForEveryAlgorithmRateAndBlockSize)
{
    const juce::TemporaryFile folderHolder;
    const auto folder = folderHolder.getFile();
    ASSERT_TRUE (folder.createDirectory());

    for (const auto& c : armCases())
    {
        SCOPED_TRACE (c.name);
        const auto here = folder.getChildFile ("x86_64.wav"), arm = folder.getChildFile ("aarch64.wav");

        juce::StringArray hereCommand { QUORVELLE_RENDER_PATH };
        hereCommand.addArray (c.arguments);
        hereCommand.add (here.getFullPathName());

        // The emulator takes the ARM renderer as its first argument; what follows differs from
        // hereCommand only in the output path.
        juce::StringArray armCommand { QUORVELLE_AARCH64_EMULATOR, QUORVELLE_AARCH64_RENDER_PATH };
        armCommand.addArray (c.arguments);
        armCommand.add (arm.getFullPathName());

        ASSERT_EQ (failureOf (hereCommand), "");
        ASSERT_EQ (failureOf (armCommand), "");

        juce::MemoryBlock hereBytes, armBytes;
        ASSERT_TRUE (here.loadFileAsData (hereBytes) && arm.loadFileAsData (armBytes));
        // Without a minimum size, two equal but empty files would pass.
        EXPECT_GT (hereBytes.getSize(), 1000u);
        EXPECT_TRUE (hereBytes == armBytes) << "files differ";
    }

    folder.deleteRecursively();
}
