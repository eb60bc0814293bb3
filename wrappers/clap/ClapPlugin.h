#pragma once

#include "ClapEditor.h"
#include "ClapParameters.h"
#include "HostGestureQueue.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin.h>

#include <processor/AfxProcessor.h>

#include <juce_audio_processors/utilities/juce_FlagCache.h>
#include <juce_audio_plugin_client/utility/juce_HostParameterValues.h>

#include <atomic>
#include <memory>


/** One instance of the plug-in as a CLAP host drives it: the processor, its parameters as CLAP
    parameters, its state, and the editor. Every CLAP function of the instance is a static member
    here that forwards to the instance behind `clap_plugin::plugin_data`.

    Threads: the host's main thread is the processor's message thread (JUCE's message manager is
    created on it in `init`); `process`, and `flush` while the instance is active, run on the audio
    thread, which takes no lock, allocates nothing and calls the host only through the events and
    `request_callback`.
*/
class ClapPlugin
{
public:
    static const clap_plugin_descriptor_t descriptor;

    /** The instance for the host, or nullptr if the host's CLAP version is not ours. */
    static const clap_plugin_t* create (const clap_host_t* host);

private:
    explicit ClapPlugin (const clap_host_t* host);
    ~ClapPlugin();

    static ClapPlugin& from (const clap_plugin_t* plugin) { return *static_cast<ClapPlugin*> (plugin->plugin_data); }

    // clap_plugin
    static bool init (const clap_plugin_t*);
    static void destroy (const clap_plugin_t*);
    static bool activate (const clap_plugin_t*, double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    static void deactivate (const clap_plugin_t*);
    static bool startProcessing (const clap_plugin_t*);
    static void stopProcessing (const clap_plugin_t*);
    static void reset (const clap_plugin_t*);
    static clap_process_status process (const clap_plugin_t*, const clap_process_t*);
    static const void* getExtension (const clap_plugin_t*, const char* id);
    static void onMainThread (const clap_plugin_t*);

    // audio ports
    static uint32_t audioPortCount (const clap_plugin_t*, bool isInput);
    static bool audioPortInfo (const clap_plugin_t*, uint32_t index, bool isInput, clap_audio_port_info_t*);

    // params
    static uint32_t paramCount (const clap_plugin_t*);
    static bool paramInfo (const clap_plugin_t*, uint32_t index, clap_param_info_t*);
    static bool paramValue (const clap_plugin_t*, clap_id, double* value);
    static bool paramValueToText (const clap_plugin_t*, clap_id, double value, char* display, uint32_t size);
    static bool paramTextToValue (const clap_plugin_t*, clap_id, const char* display, double* value);
    static void paramFlush (const clap_plugin_t*, const clap_input_events_t*, const clap_output_events_t*);

    // gui
    static bool guiIsApiSupported (const clap_plugin_t*, const char* api, bool isFloating);
    static bool guiPreferredApi (const clap_plugin_t*, const char** api, bool* isFloating);
    static bool guiCreate (const clap_plugin_t*, const char* api, bool isFloating);
    static void guiDestroy (const clap_plugin_t*);
    static bool guiSetScale (const clap_plugin_t*, double scale);
    static bool guiGetSize (const clap_plugin_t*, uint32_t* width, uint32_t* height);
    static bool guiCanResize (const clap_plugin_t*);
    static bool guiResizeHints (const clap_plugin_t*, clap_gui_resize_hints_t*);
    static bool guiAdjustSize (const clap_plugin_t*, uint32_t* width, uint32_t* height);
    static bool guiSetSize (const clap_plugin_t*, uint32_t width, uint32_t height);
    static bool guiSetParent (const clap_plugin_t*, const clap_window_t*);
    static bool guiSetTransient (const clap_plugin_t*, const clap_window_t*);
    static void guiSuggestTitle (const clap_plugin_t*, const char*);
    static bool guiShow (const clap_plugin_t*);
    static bool guiHide (const clap_plugin_t*);

    // latency, state, timer
    static uint32_t latency (const clap_plugin_t*);
    static bool saveState (const clap_plugin_t*, const clap_ostream_t*);
    static bool loadState (const clap_plugin_t*, const clap_istream_t*);
    static void onTimer (const clap_plugin_t*, clap_id);

    /** Applies the events' parameter values, running the block in parts cut at them when there is
        audio to process. Audio thread, or the main thread while inactive.
    */
    void applyEventsAndProcess (const clap_input_events_t* in, juce::AudioBuffer<float>* audio);
    void setFromHost (const clap_event_param_value_t& event) noexcept;

    /** The main thread's share of the work: the host-set values published to the listeners (the
        editor, the state tree), and the host told of non-parameter state changes.
    */
    void catchUpOnMainThread();
    void markDirtyIfMembersChanged();

    template <typename Extension>
    const Extension* hostExtension (const char* id) const
    {
        return static_cast<const Extension*> (host->get_extension (host, id));
    }

    struct Members
    {
        juce::String presetName, presetFolder;
        juce::Point<int> editorSize;
        bool monoIn = false;

        bool operator!= (const Members& other) const
        {
            return presetName != other.presetName || presetFolder != other.presetFolder || editorSize != other.editorSize
                   || monoIn != other.monoIn;
        }
    };
    Members currentMembers() const;

    const clap_host_t* host;
    clap_plugin_t plugin;

    const clap_host_params_t* hostParams = nullptr;
    const clap_host_state_t* hostState = nullptr;
    const clap_host_latency_t* hostLatency = nullptr;
    const clap_host_timer_support_t* hostTimers = nullptr;

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceLibrary;
    std::unique_ptr<AfxProcessor> processor;
    std::unique_ptr<ClapParameters> parameters;
    std::unique_ptr<HostGestureQueue> toHost;
    std::unique_ptr<juce::HostParameterValues> hostValues;
    std::unique_ptr<ClapEditor> editor;

    std::atomic<bool> active { false }, processing { false };
    bool activatedBefore = false;
    std::atomic<bool> callbackRequested { false };
    Members savedMembers;
    juce::MidiBuffer noMidi;
};
