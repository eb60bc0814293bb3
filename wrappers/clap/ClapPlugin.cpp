/*
 * Connects a CLAP host's C callbacks to a JUCE processor. Host values arrive as events in process
 * or paramFlush, are written into the parameters at once, and are announced to listeners later by
 * catchUpOnMainThread, which runs from the host's callback, the timer, and saving or loading.
 * Changes from inside go the other way, through toHost into the host's output events. init has to
 * come before the other callbacks, since it creates the objects they use. savedMembers is the
 * baseline by which changes outside the parameter events are noticed and reported as unsaved.
 */
#include "ClapPlugin.h"

#include "ClapEventPoints.h"
#include "ClapStreams.h"
#include "Vst3StateTrailer.h"

#include <clap/plugin-features.h>

#include <cstring>
#include <limits>

namespace
{
    // CLAP reads this list up to the nullptr, which has to stay last.
    const char* features[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_REVERB, CLAP_PLUGIN_FEATURE_STEREO, nullptr };

    constexpr uint32_t numChannels = 2;
}

const clap_plugin_descriptor_t ClapPlugin::descriptor {
    CLAP_VERSION_INIT,
    "com.brellmark.quorvellefree",
    "Quorvelle Free",
    "Brellmark",
    "", // the product's web pages: none yet
    "",
    "",
    "1.2",
    "Stereo reverb and space-texture effect",
    features,
};

const clap_plugin_t* ClapPlugin::create (const clap_host_t* host)
{
    // Refused before anything is allocated. JUCE and the processor are left to init, so a host can
    // create an instance and destroy it without starting either.
    if (host == nullptr || ! clap_version_is_compatible (host->clap_version))
        return nullptr;

    // The host gets the address of a member, not of the object, so it must give the instance back
    // through destroy and not free it.
    return &(new ClapPlugin (host))->plugin;
}

ClapPlugin::ClapPlugin (const clap_host_t* hostIn) : host (hostIn)
{
    plugin.desc = &descriptor;
    // Lets the static callbacks, which receive just the C struct, get back to their object.
    plugin.plugin_data = this;
    plugin.init = init;
    plugin.destroy = destroy;
    plugin.activate = activate;
    plugin.deactivate = deactivate;
    plugin.start_processing = startProcessing;
    plugin.stop_processing = stopProcessing;
    plugin.reset = reset;
    plugin.process = process;
    plugin.get_extension = getExtension;
    plugin.on_main_thread = onMainThread;
}

ClapPlugin::~ClapPlugin()
{
    // Reverse of the order in init. The editor refers to the processor, the callback in hostValues
    // uses toHost, and toHost was built on parameters and processor. JUCE itself goes last,
    // because the others are made of its classes.
    editor.reset();
    hostValues.reset();
    toHost.reset();
    parameters.reset();
    processor.reset();
    juceLibrary.reset();
}

//==============================================================================
bool ClapPlugin::init (const clap_plugin_t* clapPlugin)
{
    auto& self = from (clapPlugin);

    // The calling thread, the host's main thread, becomes JUCE's message thread.
    self.juceLibrary = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    self.processor = std::make_unique<AfxProcessor>();
    // A rate and block size to start with; activate puts the host's own in their place.
    self.processor->setPlayConfigDetails ((int) numChannels, (int) numChannels, 48000.0, 512);
    self.parameters = std::make_unique<ClapParameters> (*self.processor);
    self.toHost = std::make_unique<HostGestureQueue> (*self.processor, *self.parameters);

    // The host's values go straight into the parameters, which the processor reads; their
    // listeners (the editor, the state tree) hear of them on the main thread, and the host, which
    // set them, is not told of them again.
    self.hostValues = std::make_unique<juce::HostParameterValues> (self.processor->getParameters(),
                                                                   [&self] (juce::AudioProcessorParameter& parameter, float value)
                                                                   {
                                                                       self.toHost->setMuted (true);
                                                                       parameter.sendValueChangedMessageToListeners (value);
                                                                       self.toHost->setMuted (false);
                                                                   });

    // Asked for here and not in the constructor, because CLAP forbids get_extension before init. A
    // host may lack any of these, so each pointer is tested before use.
    self.hostParams = self.hostExtension<clap_host_params_t> (CLAP_EXT_PARAMS);
    self.hostState = self.hostExtension<clap_host_state_t> (CLAP_EXT_STATE);
    self.hostLatency = self.hostExtension<clap_host_latency_t> (CLAP_EXT_LATENCY);
    self.hostTimers = self.hostExtension<clap_host_timer_support_t> (CLAP_EXT_TIMER_SUPPORT);

    // A change from inside reaches a processing host with the next block; an idle one is asked
    // to flush.
    self.toHost->onQueued = [&self]
    {
        if (! self.processing && self.hostParams != nullptr && self.hostParams->request_flush != nullptr)
            self.hostParams->request_flush (self.host);
    };

    // The starting point for markDirtyIfMembersChanged, so that the values a new instance begins
    // with do not count as a change.
    self.savedMembers = self.currentMembers();
    return true;
}

void ClapPlugin::destroy (const clap_plugin_t* clapPlugin)
{
    // The C struct lies inside the object, so the host's pointer is dead after this.
    delete &from (clapPlugin);
}

bool ClapPlugin::activate (const clap_plugin_t* clapPlugin, double sampleRate, uint32_t, uint32_t maxFrames)
{
    auto& self = from (clapPlugin);
    auto& processor = *self.processor;

    // A host activates an instance to start afresh: prepared, with nothing heard before. A fresh
    // instance is that already; one activated before forgets what it heard.
    processor.setRateAndBufferSizeDetails (sampleRate, (int) maxFrames);
    processor.prepareToPlay (sampleRate, (int) maxFrames);

    if (self.activatedBefore)
        processor.reset();

    self.activatedBefore = true;
    self.active = true;
    return true;
}

void ClapPlugin::deactivate (const clap_plugin_t* clapPlugin)
{
    auto& self = from (clapPlugin);
    // From here on paramFlush may tell the listeners directly, if it is called on the message
    // thread.
    self.active = false;
    self.processor->releaseResources();
}

bool ClapPlugin::startProcessing (const clap_plugin_t* clapPlugin)
{
    // While this is set, onQueued does not ask for a flush, as the next process call will send
    // what is queued.
    from (clapPlugin).processing = true;
    return true;
}

void ClapPlugin::stopProcessing (const clap_plugin_t* clapPlugin)
{
    from (clapPlugin).processing = false;
}

void ClapPlugin::reset (const clap_plugin_t* clapPlugin)
{
    from (clapPlugin).processor->reset();
}

//==============================================================================
void ClapPlugin::setFromHost (const clap_event_param_value_t& event) noexcept
{
    auto* parameter = parameters->find (event.param_id, event.cookie);

    if (parameter == nullptr)
        return;

    // Events carry plain values, whereas the parameter stores 0 to 1.
    const auto normalisedValue = parameter->convertTo0to1 ((float) event.value);

    // A host repeating a value causes no notification and no callback. The comparison comes after
    // the conversion, so two plain values that convert to the same number count as equal.
    if (parameter->getValue() == normalisedValue)
        return;

    // Stored before the callback is requested, so that the main thread finds the value when it
    // comes.
    hostValues->set (*parameter, normalisedValue);

    // Three changes before the main thread runs make one request: the first exchange returns false
    // and asks, the next two return true. catchUpOnMainThread clears the flag again.
    if (! callbackRequested.exchange (true))
        host->request_callback (host);
}

// Both process and paramFlush come through here. A null audio means there are no frames to place
// the events on.
void ClapPlugin::applyEventsAndProcess (const clap_input_events_t* in, juce::AudioBuffer<float>* audio)
{
    auto apply = [this] (const clap_event_param_value_t& event) { setFromHost (event); };
    ClapEventPoints<decltype (apply)> points (in, apply);

    if (audio == nullptr)
    {
        // Event times are ignored: all values are applied at once, in list order.
        points.applyRemaining();
        return;
    }

    // With 512 frames and one event at frame 100, this processes 100 frames from 0, applies the
    // event, then processes 412 frames from 100.
    AutomationSplitter::process (audio->getNumSamples(), points, [&] (int start, int length)
    {
        // Refers to the host's memory from start on, so the parts join up in the output without
        // copying.
        juce::AudioBuffer<float> part (audio->getArrayOfWritePointers(), audio->getNumChannels(), start, length);
        processor->processBlock (part, noMidi);
    });
}

clap_process_status ClapPlugin::process (const clap_plugin_t* clapPlugin, const clap_process_t* data)
{
    auto& self = from (clapPlugin);
    const auto frames = data->frames_count;

    // Without a usable stereo output nothing can be rendered, but the events are still taken and
    // sent, so that host and parameters stay in step.
    if (data->audio_outputs_count < 1 || data->audio_outputs[0].data32 == nullptr || data->audio_outputs[0].channel_count < numChannels)
    {
        self.applyEventsAndProcess (data->in_events, nullptr);
        self.toHost->sendTo (data->out_events);
        return CLAP_PROCESS_CONTINUE;
    }

    // The effect works in place on the output. A 1-channel input feeds both sides, as a stereo
    // input carrying it twice would; no input at all is silence.
    float* const* out = data->audio_outputs[0].data32;
    const bool hasInput = data->audio_inputs_count > 0 && data->audio_inputs[0].data32 != nullptr
                          && data->audio_inputs[0].channel_count > 0;

    // For a 1-channel input, min (1, 0) picks channel 0 for the right side too.
    for (uint32_t ch = 0; ch < numChannels; ++ch)
    {
        // The output may hold anything on entry, so silence has to be written. A host working in
        // place passes the same pointer for both, which needs no copy; memmove also allows for
        // buffers that overlap.
        if (! hasInput)
            std::fill (out[ch], out[ch] + frames, 0.0f);
        else if (const auto* source = data->audio_inputs[0].data32[std::min (ch, data->audio_inputs[0].channel_count - 1)]; source != out[ch])
            std::memmove (out[ch], source, sizeof (float) * frames);
    }

    juce::AudioBuffer<float> audio (out, (int) numChannels, (int) frames);

    self.applyEventsAndProcess (data->in_events, &audio);

    self.toHost->sendTo (data->out_events);

    // Without a tail extension the effect rings on: it asks to be called on.
    return CLAP_PROCESS_CONTINUE;
}

//==============================================================================
const void* ClapPlugin::getExtension (const clap_plugin_t*, const char* id)
{
    // Static because the host keeps the pointers after this returns. The tables hold no instance
    // data and serve all instances, since each function receives its own plug-in.
    static const clap_plugin_audio_ports_t audioPorts { audioPortCount, audioPortInfo };
    static const clap_plugin_params_t params { paramCount, paramInfo, paramValue, paramValueToText, paramTextToValue, paramFlush };
    static const clap_plugin_latency_t latencyExtension { latency };
    static const clap_plugin_state_t state { saveState, loadState };
    static const clap_plugin_timer_support_t timers { onTimer };
    static const clap_plugin_gui_t gui { guiIsApiSupported, guiPreferredApi, guiCreate, guiDestroy, guiSetScale, guiGetSize,
                                         guiCanResize, guiResizeHints, guiAdjustSize, guiSetSize, guiSetParent, guiSetTransient,
                                         guiSuggestTitle, guiShow, guiHide };

    if (id == nullptr)
        return nullptr;

    if (std::strcmp (id, CLAP_EXT_AUDIO_PORTS) == 0)    return &audioPorts;
    if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)         return &params;
    if (std::strcmp (id, CLAP_EXT_LATENCY) == 0)        return &latencyExtension;
    if (std::strcmp (id, CLAP_EXT_STATE) == 0)          return &state;
    if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)  return &timers;
    if (std::strcmp (id, CLAP_EXT_GUI) == 0)            return &gui;

    return nullptr;
}

// The answer to the request_callback made in setFromHost.
void ClapPlugin::onMainThread (const clap_plugin_t* clapPlugin)
{
    from (clapPlugin).catchUpOnMainThread();
}

void ClapPlugin::onTimer (const clap_plugin_t* clapPlugin, clap_id id)
{
    auto& self = from (clapPlugin);

    // The id is checked because the host passes back whichever timer ticked, and the editor may
    // have closed since. Events go first, so that what they change is picked up by the catch-up in
    // the same tick.
    if (self.editor != nullptr && self.editor->ownsTimer (id))
        self.editor->dispatchEvents();

    self.catchUpOnMainThread();
}

void ClapPlugin::catchUpOnMainThread()
{
    // Cleared before the values are announced. A value set while notifyPending runs then makes a
    // fresh request; clearing afterwards could wipe out that request and leave the value
    // unannounced.
    callbackRequested = false;

    hostValues->notifyPending();

    // Comes after the listeners have run, so that anything they alter here is reported in the same
    // pass.
    markDirtyIfMembersChanged();
}

ClapPlugin::Members ClapPlugin::currentMembers() const
{
    // A further value whose change should mark the state as unsaved has to be added to this list.
    return { processor->getPresetName(), processor->getPresetFolder(), processor->getEditorSize(), processor->getMonoInState() };
}

void ClapPlugin::markDirtyIfMembersChanged()
{
    const auto members = currentMembers();

    if (members != savedMembers)
    {
        // Updated with each report, so one change is reported once. A value that goes from A to B
        // and back to A between two passes is not reported.
        savedMembers = members;

        if (hostState != nullptr && hostState->mark_dirty != nullptr)
            hostState->mark_dirty (host);
    }
}

//==============================================================================
uint32_t ClapPlugin::audioPortCount (const clap_plugin_t*, bool)
{
    // One port in each direction, hence the same answer for input and output.
    return 1;
}

bool ClapPlugin::audioPortInfo (const clap_plugin_t*, uint32_t index, bool isInput, clap_audio_port_info_t* info)
{
    if (index != 0 || info == nullptr)
        return false;

    *info = {};
    info->id = 0;
    std::strcpy (info->name, isInput ? "Input" : "Output");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = numChannels;
    info->port_type = CLAP_PORT_STEREO;
    // Pairs the input with output port 0, which permits the host to use one buffer for both;
    // process handles that case.
    info->in_place_pair = 0;
    return true;
}

//==============================================================================
uint32_t ClapPlugin::paramCount (const clap_plugin_t* clapPlugin)
{
    return from (clapPlugin).parameters->count();
}

bool ClapPlugin::paramInfo (const clap_plugin_t* clapPlugin, uint32_t index, clap_param_info_t* info)
{
    // The index counts the table in ClapParameters, from 0 to paramCount - 1; getInfo refuses the
    // rest.
    return info != nullptr && from (clapPlugin).parameters->getInfo (index, *info);
}

bool ClapPlugin::paramValue (const clap_plugin_t* clapPlugin, clap_id id, double* value)
{
    auto* parameter = from (clapPlugin).parameters->find (id);

    if (parameter == nullptr || value == nullptr)
        return false;

    *value = ClapParameters::plainValue (*parameter);
    return true;
}

bool ClapPlugin::paramValueToText (const clap_plugin_t* clapPlugin, clap_id id, double value, char* display, uint32_t size)
{
    auto* parameter = from (clapPlugin).parameters->find (id);
    return parameter != nullptr && ClapParameters::valueToText (*parameter, value, display, size);
}

bool ClapPlugin::paramTextToValue (const clap_plugin_t* clapPlugin, clap_id id, const char* display, double* value)
{
    auto* parameter = from (clapPlugin).parameters->find (id);

    if (parameter == nullptr || display == nullptr || value == nullptr)
        return false;

    *value = ClapParameters::textToValue (*parameter, display);
    return true;
}

void ClapPlugin::paramFlush (const clap_plugin_t* clapPlugin, const clap_input_events_t* in, const clap_output_events_t* out)
{
    auto& self = from (clapPlugin);
    // No audio is processed here: the values are applied, then whatever toHost has queued is sent.
    self.applyEventsAndProcess (in, nullptr);
    self.toHost->sendTo (out);

    // Inactive, the host flushes on its main thread: the listeners can hear the values now.
    if (! self.active && juce::MessageManager::getInstance()->isThisTheMessageThread())
        self.catchUpOnMainThread();
}

//==============================================================================
bool ClapPlugin::guiIsApiSupported (const clap_plugin_t*, const char* api, bool isFloating)
{
    return ClapEditor::isApiSupported (api, isFloating);
}

bool ClapPlugin::guiPreferredApi (const clap_plugin_t*, const char** api, bool* isFloating)
{
    if (api == nullptr || isFloating == nullptr)
        return false;

    *api = ClapEditor::preferredApi();
    *isFloating = false;
    return true;
}

bool ClapPlugin::guiCreate (const clap_plugin_t* clapPlugin, const char* api, bool isFloating)
{
    auto& self = from (clapPlugin);

    // One editor at a time: a second request fails until guiDestroy has run.
    if (self.editor != nullptr || ! ClapEditor::isApiSupported (api, isFloating))
        return false;

    self.editor = ClapEditor::create (*self.processor, *self.host);
    // Still null where ClapEditor::create refuses, and the host is then told that there is no
    // editor.
    return self.editor != nullptr;
}

void ClapPlugin::guiDestroy (const clap_plugin_t* clapPlugin)
{
    // The destructor also unregisters the timer. A late tick finds no editor in onTimer and just
    // does the catch-up.
    from (clapPlugin).editor.reset();
}

bool ClapPlugin::guiSetScale (const clap_plugin_t* clapPlugin, double scale)
{
    auto& self = from (clapPlugin);
    return self.editor != nullptr && self.editor->setScale (scale);
}

bool ClapPlugin::guiGetSize (const clap_plugin_t* clapPlugin, uint32_t* width, uint32_t* height)
{
    auto& self = from (clapPlugin);

    if (self.editor == nullptr || width == nullptr || height == nullptr)
        return false;

    self.editor->getSize (*width, *height);
    return true;
}

bool ClapPlugin::guiCanResize (const clap_plugin_t* clapPlugin)
{
    // An open editor is enough for a yes; the directions come from guiResizeHints and the limits
    // from guiAdjustSize.
    return from (clapPlugin).editor != nullptr;
}

bool ClapPlugin::guiResizeHints (const clap_plugin_t* clapPlugin, clap_gui_resize_hints_t* hints)
{
    auto& self = from (clapPlugin);

    if (self.editor == nullptr || hints == nullptr)
        return false;

    self.editor->getResizeHints (*hints);
    return true;
}

bool ClapPlugin::guiAdjustSize (const clap_plugin_t* clapPlugin, uint32_t* width, uint32_t* height)
{
    auto& self = from (clapPlugin);

    if (self.editor == nullptr || width == nullptr || height == nullptr)
        return false;

    self.editor->adjustSize (*width, *height);
    return true;
}

bool ClapPlugin::guiSetSize (const clap_plugin_t* clapPlugin, uint32_t width, uint32_t height)
{
    auto& self = from (clapPlugin);
    // ClapEditor::setSize adjusts the size itself, so a host that skipped guiAdjustSize still ends
    // within the limits.
    return self.editor != nullptr && self.editor->setSize (width, height);
}

bool ClapPlugin::guiSetParent (const clap_plugin_t* clapPlugin, const clap_window_t* window)
{
    auto& self = from (clapPlugin);
    return self.editor != nullptr && window != nullptr && self.editor->setParent (*window);
}

bool ClapPlugin::guiSetTransient (const clap_plugin_t*, const clap_window_t*)
{
    return false; // embedded only
}

// Titles are meant for floating windows, which guiIsApiSupported turns down.
void ClapPlugin::guiSuggestTitle (const clap_plugin_t*, const char*)
{
}

bool ClapPlugin::guiShow (const clap_plugin_t* clapPlugin)
{
    auto& self = from (clapPlugin);
    return self.editor != nullptr && self.editor->setVisible (true);
}

bool ClapPlugin::guiHide (const clap_plugin_t* clapPlugin)
{
    auto& self = from (clapPlugin);
    // Hiding keeps the editor and its timer, so guiShow can bring it back as it was.
    return self.editor != nullptr && self.editor->setVisible (false);
}

//==============================================================================
uint32_t ClapPlugin::latency (const clap_plugin_t* clapPlugin)
{
    // A negative count would wrap in the cast, -1 becoming 4294967295, so it is raised to 0 first.
    return (uint32_t) juce::jmax (0, from (clapPlugin).processor->getLatencySamples());
}

bool ClapPlugin::saveState (const clap_plugin_t* clapPlugin, const clap_ostream_t* stream)
{
    auto& self = from (clapPlugin);

    if (stream == nullptr)
        return false;

    // Host values still waiting are announced first, so that the state tree, which listens for
    // them, is up to date when it is written.
    self.catchUpOnMainThread();
    juce::MemoryBlock state;
    self.processor->getStateInformation (state);
    // Has to follow the processor's bytes, which are read from the start of the block.
    Vst3StateTrailer::appendEmpty (state);

    if (! ClapStreams::writeAll (*stream, state.getData(), state.getSize()))
        return false;

    // Reached after a complete write, so that later changes are measured against what was stored.
    self.savedMembers = self.currentMembers();
    return true;
}

bool ClapPlugin::loadState (const clap_plugin_t* clapPlugin, const clap_istream_t* stream)
{
    auto& self = from (clapPlugin);
    juce::MemoryBlock state;

    // All of it or nothing: a stream that fails half-way, or bytes that are not a whole state of
    // this plug-in, change nothing. A VST3 module's stored state follows the processor's bytes with
    // a trailer of its wrapper's, which the processor's reading ignores.
    if (stream == nullptr || ! ClapStreams::readAll (*stream, state) || state.getSize() > (size_t) std::numeric_limits<int>::max())
        return false;

    // Parsed on its own first, so the processor is untouched if the bytes turn out to be something
    // else.
    const auto xml = StoredState::readBinary (state.getData(), (int) state.getSize());

    if (xml == nullptr || ! xml->hasTagName (Parameters::stateType))
        return false;

    // Values set before the load are announced now. Left pending, they would reach the listeners
    // after the new state and look newer than it.
    self.catchUpOnMainThread();
    // The host is not sent the loaded values one by one as changes; the rescan below covers them
    // together.
    self.toHost->setMuted (true);
    self.processor->setStateInformation (state.getData(), (int) state.getSize());

    // After setStateInformation, which could otherwise overwrite it. This can switch bypass on but
    // not off: without that mark in the trailer, bypass stays as the processor's own state left
    // it.
    if (Vst3StateTrailer::holdsBypassOn (state.getData(), state.getSize()))
        if (auto* bypass = self.processor->getBypassParameter())
            bypass->setValueNotifyingHost (1.0f);

    self.toHost->setMuted (false);
    // A load is not an edit, so what it brought becomes the baseline and the next pass does not
    // mark it as unsaved.
    self.savedMembers = self.currentMembers();

    // Makes the host read the values again through paramValue.
    if (self.hostParams != nullptr && self.hostParams->rescan != nullptr)
        self.hostParams->rescan (self.host, CLAP_PARAM_RESCAN_VALUES);

    return true;
}
