#include "RendererFigures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <thread>

#if ! JUCE_WINDOWS
 #include <sched.h>
 #include <sys/resource.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace
{
    /** Noise bursts and decaying tones, so that the tails have something to carry. */
    void writeInput (const juce::File& file, double seconds, int seed)
    {
        const int rate = 48000, frames = (int) (seconds * rate);
        juce::AudioBuffer<float> b (2, frames);
        juce::Random random (seed);
        for (int i = 0; i < frames; ++i)
        {
            const float t = (float) (i % rate) / (float) rate;
            const float v = t < 0.05f ? 0.4f * (random.nextFloat() * 2.0f - 1.0f) : 0.3f * std::sin (0.03f * (float) i) * (1.0f - t);
            b.setSample (0, i, v);
            b.setSample (1, i, -v);
        }
        file.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (b, 0, frames);
    }

    struct Timing
    {
        double wallSeconds = 0.0, cpuSeconds = 0.0;
        bool ok = false;
    };

    /** Runs the renderer; the wall time and the CPU time its process used, all threads. */
    Timing runRenderer (const juce::StringArray& args)
    {
        Timing timing;
#if JUCE_WINDOWS
        juce::ignoreUnused (args);
#else
        std::vector<std::string> strings { QUORVELLE_RENDER_PATH };
        for (const auto& a : args)
            strings.push_back (a.toStdString());
        std::vector<char*> argv;
        for (auto& s : strings)
            argv.push_back (s.data());
        argv.push_back (nullptr);

        std::fflush (stdout); // or the child would print what is buffered again
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            ::freopen ("/dev/null", "w", stdout);
            ::execv (argv[0], argv.data());
            ::_exit (127);
        }

        int status = 0;
        rusage usage {};
        ::wait4 (pid, &status, 0, &usage);
        timing.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
        timing.cpuSeconds = (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec
                            + ((double) usage.ru_utime.tv_usec + (double) usage.ru_stime.tv_usec) / 1.0e6;
        timing.ok = WIFEXITED (status) && WEXITSTATUS (status) == 0;
#endif
        return timing;
    }
}

int reportRendererSpeed()
{
#if JUCE_WINDOWS
    std::printf ("the renderer's figures are taken on Linux\n");
    return 0;
#else
    // The files live in memory where the system has a folder for it: a batch writes over a
    // gigabyte, and on a disk the figures would be the disk's writeback rather than the renderer's.
    const juce::File memoryFolder ("/dev/shm");
    const auto parent = memoryFolder.isDirectory() && memoryFolder.hasWriteAccess()
                            ? memoryFolder
                            : juce::File::getSpecialLocation (juce::File::tempDirectory);
    const juce::TemporaryFile holder (parent.getChildFile ("quorvelle-renderer-figures"));
    const auto dir = holder.getFile();
    dir.createDirectory();
    const juce::ScopeGuard removeFiles { [&dir] { dir.deleteRecursively(); } };
    std::printf ("files in %s\n", parent.getFullPathName().toRawUTF8());
    const auto outs = dir.getChildFile ("out");
    outs.createDirectory();

    // The default settings and --tail 0, so that every file renders exactly its own length. The
    // batch's files are a minute long: each file's processor costs some milliseconds to set up
    // (its slot memory comes from the kernel), which a batch of very short files would measure
    // instead of the rendering.
    const double oneFileSeconds = 120.0, batchFileSeconds = 60.0;
    const int batchFiles = 32;

    const auto single = dir.getChildFile ("long.wav");
    writeInput (single, oneFileSeconds, 1);
    const auto one = runRenderer ({ "--tail", "0", single.getFullPathName(), outs.getChildFile ("long.wav").getFullPathName() });
    if (! one.ok)
        return 1;
    std::printf ("one file of %.0f s: %.1f s of audio per CPU second, %.1f x real time\n", oneFileSeconds,
                 oneFileSeconds / one.cpuSeconds, oneFileSeconds / one.wallSeconds);

    juce::StringArray inputs;
    for (int i = 0; i < batchFiles; ++i)
    {
        const auto file = dir.getChildFile ("in" + juce::String (i) + ".wav");
        writeInput (file, batchFileSeconds, i + 2);
        inputs.add (file.getFullPathName());
    }

    cpu_set_t allowed;
    const int cores = ::sched_getaffinity (0, sizeof (allowed), &allowed) == 0 ? CPU_COUNT (&allowed)
                                                                               : (int) std::thread::hardware_concurrency();
    double serialWall = 0.0;
    for (int jobs : { 1, 2, 4, cores })
    {
        juce::StringArray args { "--tail", "0", "--quiet", "--jobs", juce::String (jobs), "--out-dir", outs.getFullPathName() };
        args.addArray (inputs);
        const auto batch = runRenderer (args);
        if (! batch.ok)
            return 1;
        if (jobs == 1)
            serialWall = batch.wallSeconds;
        const double audio = batchFileSeconds * batchFiles;
        std::printf ("batch of %d files of %.0f s, --jobs %2d: %.2f s wall, %.1f s of audio per CPU second, "
                     "speed-up %.2f (%.2f x the job count)\n",
                     batchFiles, batchFileSeconds, jobs, batch.wallSeconds, audio / batch.cpuSeconds,
                     serialWall / batch.wallSeconds, serialWall / batch.wallSeconds / jobs);
    }

    return 0;
#endif
}
