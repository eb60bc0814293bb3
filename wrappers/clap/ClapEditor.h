#pragma once

#include <clap/ext/gui.h>
#include <clap/ext/timer-support.h>
#include <clap/host.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The processor's editor, embedded in a window of the host's (X11 on Linux, Win32 on Windows),
    for CLAP's gui extension. Sizes through the extension are the host's pixels: the editor's own
    size times the scale the host set. Main thread only.

    While the editor is open a host timer ticks (`timerPeriodMs`); the plug-in checks on it whether
    the editor changed state the host keeps. On Linux the editor runs on the host's main thread,
    where nothing else would deliver JUCE's events: the tick dispatches what is waiting on JUCE's
    file descriptors, and without the host's timer support there is no editor.
*/
class ClapEditor : private juce::ComponentListener
{
public:
    static constexpr uint32_t timerPeriodMs = 16;

    /** The editor, or nullptr (where the host cannot drive its events on Linux). */
    static std::unique_ptr<ClapEditor> create (juce::AudioProcessor& processor, const clap_host_t& host);
    ~ClapEditor() override;

    static bool isApiSupported (const char* api, bool isFloating);
    static const char* preferredApi();

    bool setScale (double scale);
    void getSize (uint32_t& width, uint32_t& height) const;
    void getResizeHints (clap_gui_resize_hints_t& hints) const;
    void adjustSize (uint32_t& width, uint32_t& height) const;
    bool setSize (uint32_t width, uint32_t height);
    bool setParent (const clap_window_t& window);
    bool setVisible (bool shouldBeVisible);

    /** The timer's tick: JUCE's waiting events, on Linux. */
    void dispatchEvents();
    bool ownsTimer (clap_id id) const noexcept { return id == timer; }

private:
    ClapEditor (juce::AudioProcessor& processor, const clap_host_t& host, clap_id timer);

    /** The editor's outline in the host's pixels. */
    juce::Rectangle<int> hostBounds() const;
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;

    const clap_host_t& host;
    const clap_host_gui_t* hostGui = nullptr;
    const clap_host_timer_support_t* hostTimers = nullptr;
    clap_id timer = CLAP_INVALID_ID;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    double scale = 1.0;
    bool resizingForHost = false;
};
