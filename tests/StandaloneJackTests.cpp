#include "RendererProcess.h"
#include "TemporaryFolder.h"
#include "XvfbServer.h"

#include <atomic>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>

// The Linux standalone application on a JACK server of the test's own (Debian's jackd2 with its
// dummy driver, so no sound card is involved): set to JACK by its settings file, it takes a burst
// from a small JACK client of the test and plays it back processed. What comes back equals the
// renderer's output for the same input, preceded by the silence the application processed before
// the burst reached it.

namespace
{
    constexpr int sampleRate = 48000, period = 256;
    constexpr const char* probeName = "quorvelle-probe";

    /** Half a second of deterministic noise at a quarter of full scale, different on each side. */
    juce::AudioBuffer<float> makeBurst()
    {
        juce::AudioBuffer<float> burst (2, 24000);
        juce::Random random (34);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < burst.getNumSamples(); ++i)
                burst.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * 0.25f);
        return burst;
    }

    /** A JACK client with two outputs that play the burst once both its sides are connected,
        and two inputs that record what comes back.
    */
    class Probe
    {
    public:
        static constexpr int cyclesBeforeBurst = 40; // after the connections stand
        static constexpr int recordedFrames = 3 * sampleRate;

        explicit Probe (const juce::String& serverName) : burst (makeBurst()), recording (2, recordedFrames)
        {
            recording.clear();
            jack_status_t status {};
            client = jack_client_open (probeName, (jack_options_t) (JackNoStartServer | JackServerName), &status,
                                       serverName.toRawUTF8());
            if (client == nullptr)
                return;

            for (int channel = 0; channel < 2; ++channel)
            {
                outputs[channel] = jack_port_register (client, ("out_" + juce::String (channel + 1)).toRawUTF8(),
                                                       JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
                inputs[channel] = jack_port_register (client, ("in_" + juce::String (channel + 1)).toRawUTF8(),
                                                      JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            }

            jack_set_process_callback (client, [] (jack_nframes_t frames, void* self)
                                       { return static_cast<Probe*> (self)->process ((int) frames); }, this);
            jack_activate (client);
        }

        ~Probe()
        {
            if (client != nullptr)
                jack_client_close (client);
        }

        bool isOpen() const { return client != nullptr; }
        bool hasRecorded() const { return recorded.load() >= recordedFrames; }

        const juce::AudioBuffer<float> burst;
        juce::AudioBuffer<float> recording; // from the burst's cycle on; read once hasRecorded()

    private:
        int process (int frames)
        {
            if (burstStart < 0 && jack_port_connected (outputs[0]) > 0 && jack_port_connected (inputs[0]) > 0
                && ++connectedCycles > cyclesBeforeBurst)
                burstStart = 0;

            for (int channel = 0; channel < 2; ++channel)
            {
                auto* out = static_cast<float*> (jack_port_get_buffer (outputs[channel], (jack_nframes_t) frames));
                const auto* in = static_cast<const float*> (jack_port_get_buffer (inputs[channel], (jack_nframes_t) frames));

                for (int i = 0; i < frames; ++i)
                {
                    const auto position = burstStart < 0 ? -1 : burstStart + i;
                    out[i] = position >= 0 && position < burst.getNumSamples() ? burst.getSample (channel, position) : 0.0f;

                    if (position >= 0 && position < recordedFrames)
                        recording.setSample (channel, position, in[i]);
                }
            }

            if (burstStart >= 0)
            {
                burstStart += frames;
                recorded.store (burstStart);
            }

            return 0;
        }

        jack_client_t* client = nullptr;
        jack_port_t* outputs[2] {};
        jack_port_t* inputs[2] {};
        int connectedCycles = 0, burstStart = -1;
        std::atomic<int> recorded { 0 };
    };

    /** The standalone application's settings: JACK, from and to the probe, input not muted. */
    void writeSettings (const juce::File& home)
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Quorvelle Free";
        options.filenameSuffix = ".settings";
        options.folderName = home.getChildFile (".config").getFullPathName();
        juce::PropertiesFile settings (options);

        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "JACK");
        setup.setAttribute ("audioInputDeviceName", probeName);
        setup.setAttribute ("audioOutputDeviceName", probeName);
        setup.setAttribute ("audioDeviceRate", sampleRate);
        setup.setAttribute ("audioDeviceBufferSize", period);
        setup.setAttribute ("audioDeviceInChans", "11");
        setup.setAttribute ("audioDeviceOutChans", "11");
        settings.setValue ("audioSetup", &setup);
        settings.setValue ("shouldMuteInput", false);
        settings.saveIfNeeded();
    }

    juce::AudioBuffer<float> readWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        juce::AudioBuffer<float> buffer;
        if (reader != nullptr)
        {
            buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
            reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        }
        return buffer;
    }

    bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer)
    {
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), sampleRate,
                                                                              2, 32, {}, 0));
        return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    int firstSound (const juce::AudioBuffer<float>& buffer, int from = 0)
    {
        for (int i = from; i < buffer.getNumSamples(); ++i)
            if (buffer.getSample (0, i) != 0.0f || buffer.getSample (1, i) != 0.0f)
                return i;
        return -1;
    }

    /** Frames, from the first sound of each, in which the two buffers agree to the bit. */
    int agreeingFrames (const juce::AudioBuffer<float>& a, int fromA, const juce::AudioBuffer<float>& b, int fromB, int length)
    {
        for (int i = 0; i < length; ++i)
            for (int channel = 0; channel < 2; ++channel)
                if (fromA + i >= a.getNumSamples() || fromB + i >= b.getNumSamples()
                    || a.getSample (channel, fromA + i) != b.getSample (channel, fromB + i))
                    return i;
        return length;
    }
}

TEST (StandaloneJack, PlaysWhatTheRendererRendersForTheSameInput)
{
    OwnedProcess xvfb;
    const auto display = startXvfb (xvfb);
    ASSERT_FALSE (display.empty()) << "could not start Xvfb";

    // One server name for every run: JACK keeps a short table of the servers of a machine, from
    // which a server that did not stop in time stays listed until a server of its name starts
    // again. Runs side by side take turns for it.
    juce::InterProcessLock serverNameInUse ("quorvelle-test-jack-server");
    ASSERT_TRUE (serverNameInUse.enter (600000));
    const juce::String serverName ("quorvelle-test");
    OwnedProcess jackServer;
    // Synchronous: each cycle waits for every client (up to two seconds), so that a client the
    // machine's load makes late is waited for instead of skipped, which would cut a gap into what
    // it plays.
    ASSERT_TRUE (jackServer.start ({ "/usr/bin/jackd", "--no-realtime", "--sync", "--timeout", "2000",
                                     "--name", serverName.toStdString(), "-d", "dummy",
                                     "--rate", std::to_string (sampleRate), "--period", std::to_string (period),
                                     "--capture", "0", "--playback", "0" },
                                   { "PATH=/usr/bin:/bin", "JACK_NO_AUDIO_RESERVATION=1", "HOME=/tmp" }));

    jack_set_error_function ([] (const char*) {}); // the tries before the server is up
    std::unique_ptr<Probe> probe;
    ASSERT_TRUE (waitFor (10000, [&]
    {
        probe = std::make_unique<Probe> (serverName);
        return probe->isOpen();
    })) << "the JACK server did not start";

    const TemporaryFolder home ("quorvelle-jack-home");
    writeSettings (home.folder);
    const auto homePath = home.folder.getFullPathName().toStdString();

    OwnedProcess app;
    ASSERT_TRUE (app.start ({ QUORVELLE_STANDALONE_PATH },
                            { "DISPLAY=" + display, "HOME=" + homePath, "PATH=/usr/bin:/bin",
                              "JACK_DEFAULT_SERVER=" + serverName.toStdString(), "JACK_NO_START_SERVER=1" }));

    ASSERT_TRUE (waitFor (30000, [&] { return probe->hasRecorded() || ! app.isRunning(); }))
        << "the application did not connect to the probe";
    ASSERT_TRUE (app.isRunning());

    const auto& recording = probe->recording;
    const auto recordedStart = firstSound (recording);
    ASSERT_GE (recordedStart, 0) << "nothing came back";

    // The application began to process in one of the cycles after its ports were connected; the
    // burst reached it in the cycle it was sent or, where the graph's loop was cut there, the next.
    // Each such count of frames processed before the burst is tried with the renderer.
    const auto input = home.folder.getChildFile ("input.wav"), output = home.folder.getChildFile ("rendered.wav");
    const int compared = Probe::recordedFrames - recordedStart - period;
    int matched = -1, bestAgreement = 0;

    for (int cycles = Probe::cyclesBeforeBurst + 1; cycles >= 0 && matched < 0; --cycles)
    {
        const auto leadingSilence = cycles * period;
        juce::AudioBuffer<float> signal (2, leadingSilence + Probe::recordedFrames);
        signal.clear();
        for (int channel = 0; channel < 2; ++channel)
            signal.copyFrom (channel, leadingSilence, probe->burst, channel, 0, probe->burst.getNumSamples());

        ASSERT_TRUE (writeWav (input, signal));
        const auto run = runRenderer ({ input.getFullPathName(), output.getFullPathName(), "--block", juce::String (period),
                                        "--tail", "0" });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto rendered = readWav (output);
        const auto renderedStart = firstSound (rendered);
        ASSERT_EQ (renderedStart, leadingSilence);

        const auto agreement = agreeingFrames (recording, recordedStart, rendered, renderedStart, compared);
        bestAgreement = std::max (bestAgreement, agreement);
        if (agreement == compared)
            matched = leadingSilence;
    }

    std::cout << "JACK: " << compared << " frames recorded back equal the renderer's output with "
              << matched << " leading silent frames" << std::endl;
    EXPECT_GE (matched, 0) << "no count of leading silent frames reproduces the recording; at best "
                           << bestAgreement << " of " << compared << " frames agree";

    // The probe leaves first: a synchronous server would wait for it at every cycle while the
    // application shuts down.
    probe.reset();
    app.stop();
    jackServer.stop();
}
