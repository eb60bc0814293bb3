/*
 * Plays the host's side of CLAP in-process, so tests can load a plug-in module, make an instance,
 * feed it events and blocks, and see what it asks for. A module must outlive the instances made
 * from its factory, and a host must outlive the instances that hold its pointer. The plug-in calls
 * back through C function tables whose captureless lambdas find their object again through
 * `host_data` or `ctx`. Those callbacks mostly count, record or set a flag; deferred work happens
 * when a test calls `runMainThreadWork` from its main loop.
 */
#include "ClapHost.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#if defined(_WIN32)
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

namespace ClapHost
{
Module::Module (const std::string& path)
{
   #if defined(_WIN32)
    handle = (void*) LoadLibraryA (path.c_str());
    auto* symbol = handle != nullptr ? (void*) GetProcAddress ((HMODULE) handle, "clap_entry") : nullptr;
   #else
    handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // On glibc a null handle means the default search scope, so without this test a failed load
    // could pick up a `clap_entry` from the process itself.
    auto* symbol = handle != nullptr ? dlsym (handle, "clap_entry") : nullptr;
   #endif

    entry = static_cast<const clap_plugin_entry_t*> (symbol);

    // The order matters: the version is checked before any function of the entry is called, and
    // the factory is asked for only once `init` has succeeded. If a step fails, `factory` stays
    // null, which is what `isLoaded` reports.
    if (entry != nullptr && clap_version_is_compatible (entry->clap_version) && entry->init (path.c_str()))
        factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
}

Module::~Module()
{
    // A factory exists only after a successful `init`, so it shows that `deinit` is due. It must
    // run before the library is unloaded, as its code lies there.
    if (factory != nullptr)
        entry->deinit();

   #if defined(_WIN32)
    if (handle != nullptr)
        FreeLibrary ((HMODULE) handle);
   #else
    if (handle != nullptr)
        dlclose (handle);
   #endif
}

//==============================================================================
Host::Host (Offers offersIn) : offers (offersIn)
{
    host = {};
    host.clap_version = CLAP_VERSION;
    host.host_data = this;
    host.name = "Quorvelle test host";
    host.vendor = "Brellmark";
    host.url = "";
    host.version = "1";
    host.get_extension = extension;
    host.request_restart = [] (const clap_host_t*) {};
    host.request_process = [] (const clap_host_t*) {};
    // Touches only atomics, so the plug-in may ask from any thread. Several requests before the
    // next `runMainThreadWork` raise the count each time but lead to one `on_main_thread` call.
    host.request_callback = [] (const clap_host_t* h)
    {
        auto& self = from (h);
        ++self.callbackRequests;
        self.callbackPending = true;
    };
}

void Host::expectMainThread (const char* what)
{
    // The count goes up only when the thread is wrong, and only the call that takes it from 0 to 1
    // writes the text. Later violations are counted but leave the first message in place.
    if (std::this_thread::get_id() != mainThread && threadViolations++ == 0)
        firstViolation = std::string (what) + " called off the main thread";
}

void Host::expectNotAudioThread (const char* what)
{
    // Until `becomeAudioThread` is called, `audioThread` is the default id, which equals no
    // running thread's, so nothing is counted here.
    if (std::this_thread::get_id() == audioThread && threadViolations++ == 0)
        firstViolation = std::string (what) + " called from the audio thread";
}

const void* Host::extension (const clap_host_t* h, const char* id)
{
    auto& self = from (h);
    self.expectMainThread ("get_extension");

    // The tables are static and shared by all hosts, so they hold no state of their own and each
    // lambda goes through `from (h)`. The pointers handed out stay valid after this call returns.
    static const clap_host_thread_check_t threadCheck {
        [] (const clap_host_t* h) { return std::this_thread::get_id() == from (h).mainThread; },
        [] (const clap_host_t* h) { return std::this_thread::get_id() == from (h).audioThread; },
    };

    static const clap_host_params_t params {
        [] (const clap_host_t* h, clap_param_rescan_flags flags)
        {
            from (h).expectMainThread ("params.rescan");
            if ((flags & CLAP_PARAM_RESCAN_VALUES) != 0)
                ++from (h).valueRescans;
        },
        [] (const clap_host_t* h, clap_id, clap_param_clear_flags) { from (h).expectMainThread ("params.clear"); },
        [] (const clap_host_t* h)
        {
            from (h).expectNotAudioThread ("params.request_flush");
            ++from (h).flushRequests;
        },
    };

    static const clap_host_state_t state {
        [] (const clap_host_t* h)
        {
            from (h).expectMainThread ("state.mark_dirty");
            ++from (h).dirtyMarks;
        },
    };

    static const clap_host_latency_t latency { [] (const clap_host_t* h) { from (h).expectMainThread ("latency.changed"); } };

    static const clap_host_timer_support_t timers {
        [] (const clap_host_t* h, uint32_t period, clap_id* timerId)
        {
            auto& self = from (h);
            self.expectMainThread ("timer_support.register_timer");
            *timerId = self.nextTimer++;
            // Ids start at 1 and are not reused within a host, so a new timer can't inherit the
            // last tick of one that was removed.
            self.timers.push_back ({ *timerId, period });
            return true;
        },
        [] (const clap_host_t* h, clap_id timerId)
        {
            auto& self = from (h);
            self.expectMainThread ("timer_support.unregister_timer");
            const auto before = self.timers.size();
            self.timers.erase (std::remove_if (self.timers.begin(), self.timers.end(), [&] (const Timer& t) { return t.id == timerId; }),
                               self.timers.end());
            // True only if a timer with that id was registered: the size is unchanged when nothing
            // matched.
            return self.timers.size() != before;
        },
    };

    static const clap_host_gui_t gui {
        [] (const clap_host_t* h) { from (h).expectMainThread ("gui.resize_hints_changed"); },
        [] (const clap_host_t* h, uint32_t width, uint32_t height)
        {
            from (h).expectNotAudioThread ("gui.request_resize");
            // The request is recorded and accepted, but no `set_size` follows from here.
            from (h).resizeRequests.push_back ({ width, height });
            return true;
        },
        [] (const clap_host_t*) { return true; },
        [] (const clap_host_t*) { return true; },
        [] (const clap_host_t* h, bool) { from (h).expectMainThread ("gui.closed"); },
    };

    const std::pair<const char*, std::pair<bool, const void*>> offered[] = {
        { CLAP_EXT_THREAD_CHECK, { self.offers.threadCheck, &threadCheck } },
        { CLAP_EXT_PARAMS, { self.offers.params, &params } },
        { CLAP_EXT_STATE, { self.offers.state, &state } },
        { CLAP_EXT_LATENCY, { self.offers.latency, &latency } },
        { CLAP_EXT_TIMER_SUPPORT, { self.offers.timers, &timers } },
        { CLAP_EXT_GUI, { self.offers.gui, &gui } },
    };

    // An extension that is switched off and an id that is unknown or null all give null, so to the
    // plug-in they look the same.
    for (const auto& [name, offer] : offered)
        if (id != nullptr && std::strcmp (id, name) == 0)
            return offer.first ? offer.second : nullptr;

    return nullptr;
}

void Host::runMainThreadWork (const clap_plugin_t* plugin)
{
    // The flag is cleared before the call, so a request made inside `on_main_thread` is kept for
    // the next pass instead of being lost.
    if (callbackPending.exchange (false))
        plugin->on_main_thread (plugin);

    const auto now = std::chrono::steady_clock::now();
    const auto* timerSupport = static_cast<const clap_plugin_timer_support_t*> (plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT));

    // Walks a copy, because `on_timer` may register or unregister timers and so change `timers`
    // during the loop.
    for (const auto timer : std::vector<Timer> (timers))
    {
        auto& last = lastTicks[timer.id];

        // The next tick is measured from the pass that ran the last one, so late ticks are not
        // made up. With a period of 16 ms and a tick at 100, a pass at 110 does nothing and one at
        // 117 ticks; the next is due from 133.
        if (timerSupport != nullptr && now - last >= std::chrono::milliseconds (timer.period))
        {
            last = now;
            timerSupport->on_timer (plugin, timer.id);
        }
    }
}

//==============================================================================
Instance::Instance (const Module& module, const Host& host, const char* id)
{
    if (! module.isLoaded())
        return;

    plugin = module.factory->create_plugin (module.factory, host.get(), id);

    // If `init` fails, `plugin` stays set but `initialised` stays false: `isReady` is false, and
    // the destructor still destroys what was created.
    if (plugin != nullptr && plugin->init (plugin))
    {
        initialised = true;
        params = extension<clap_plugin_params_t> (CLAP_EXT_PARAMS);
        state = extension<clap_plugin_state_t> (CLAP_EXT_STATE);
    }
}

Instance::~Instance()
{
    if (plugin != nullptr)
        plugin->destroy (plugin);
}

clap_id Instance::idOf (const std::string& name) const
{
    // Without the params extension the loop never starts. The name must match exactly, and the
    // first match wins.
    for (uint32_t i = 0; params != nullptr && i < params->count (plugin); ++i)
    {
        clap_param_info_t info {};
        if (params->get_info (plugin, i, &info) && name == info.name)
            return info.id;
    }

    return CLAP_INVALID_ID;
}

std::vector<OutputEvents::Event> flush (const Instance& instance, const std::vector<std::pair<std::string, double>>& values)
{
    InputEvents events;
    OutputEvents out;
    for (const auto& [name, value] : values)
        events.addValue (0, instance.idOf (name), value);
    // The instance must offer params. A name it doesn't know is still sent, with
    // `CLAP_INVALID_ID`.
    instance.params->flush (instance.plugin, events.get(), out.get());
    return out.events;
}

namespace
{
    /** A stream that moves at most `step` bytes per call. */
    struct Chunked
    {
        std::vector<char>* bytes;
        size_t step, position = 0;
    };
}

std::vector<char> Instance::save (size_t bytesPerCall) const
{
    std::vector<char> bytes;
    Chunked chunked { &bytes, bytesPerCall };
    clap_ostream_t stream { &chunked, [] (const clap_ostream_t* s, const void* buffer, uint64_t size) -> int64_t
    {
        auto& c = *static_cast<Chunked*> (s->ctx);
        // Taking less than offered makes the plug-in call again with the rest: 10 bytes at a step
        // of 4 go through as 4, 4 and 2.
        const auto n = std::min<uint64_t> (size, c.step);
        c.bytes->insert (c.bytes->end(), static_cast<const char*> (buffer), static_cast<const char*> (buffer) + n);
        return (int64_t) n;
    } };

    // Bytes written before a failed save are dropped, so a failure gives an empty result, not a
    // partial one.
    if (! state->save (plugin, &stream))
        bytes.clear();

    return bytes;
}

bool Instance::load (const std::vector<char>& data, size_t bytesPerCall) const
{
    auto copy = data;
    Chunked chunked { &copy, bytesPerCall };
    clap_istream_t stream { &chunked, [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
    {
        auto& c = *static_cast<Chunked*> (s->ctx);
        // Once all bytes are read the last term is 0, and returning 0 tells the plug-in that the
        // stream has ended.
        const auto n = std::min<uint64_t> ({ size, c.step, c.bytes->size() - c.position });
        std::memcpy (buffer, c.bytes->data() + c.position, n);
        c.position += n;
        return (int64_t) n;
    } };

    return state->load (plugin, &stream);
}

//==============================================================================
InputEvents::InputEvents()
{
    // The list points back at this object, so the object must stay where it was made; a copy's
    // list would still read the original's events.
    list.ctx = this;
    list.size = [] (const clap_input_events_t* l) { return (uint32_t) static_cast<const InputEvents*> (l->ctx)->events.size(); };
    list.get = [] (const clap_input_events_t* l, uint32_t index) -> const clap_event_header_t*
    {
        const auto& events = static_cast<const InputEvents*> (l->ctx)->events;
        return index < events.size() ? &events[index].header : nullptr;
    };
}

void InputEvents::addValue (uint32_t time, clap_id id, double value)
{
    clap_event_param_value_t event {};
    event.header = { sizeof (event), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
    event.param_id = id;
    // In CLAP -1 is a wildcard, so the value applies to the parameter as a whole and not to one
    // note, port, channel or key.
    event.note_id = event.port_index = event.channel = event.key = -1;
    event.value = value;
    events.push_back (event);
}

OutputEvents::OutputEvents (size_t room)
{
    events.reserve (room);
    list.ctx = this;
    list.try_push = [] (const clap_output_events_t* l, const clap_event_header_t* header)
    {
        auto& events = static_cast<OutputEvents*> (l->ctx)->events;

        // A full list refuses the event instead of growing, so a push never allocates on the audio
        // thread. Clearing `events` keeps its capacity, so the room is there again for the next
        // block.
        if (events.size() == events.capacity() || header->space_id != CLAP_CORE_EVENT_SPACE_ID)
            return false;

        if (header->type == CLAP_EVENT_PARAM_VALUE)
        {
            const auto* value = reinterpret_cast<const clap_event_param_value_t*> (header);
            events.push_back ({ header->type, value->param_id, value->value });
        }
        else if (header->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || header->type == CLAP_EVENT_PARAM_GESTURE_END)
        {
            events.push_back ({ header->type, reinterpret_cast<const clap_event_param_gesture_t*> (header)->param_id, 0.0 });
        }

        // Core events of other types are accepted but not recorded.
        return true;
    };
}

clap_process_status process (const clap_plugin_t* plugin, float* const* channels, uint32_t numInputChannels, uint32_t frames,
                             const InputEvents& in, OutputEvents& out, int64_t steadyTime)
{
    clap_audio_buffer_t input {}, output {};
    input.data32 = const_cast<float**> (channels);
    input.channel_count = numInputChannels;
    // Input and output share the same pointers, so the block is processed in place. The output
    // always has two channels, so `channels` needs two pointers even when the input is mono.
    output.data32 = const_cast<float**> (channels);
    output.channel_count = 2;

    clap_process_t data {};
    data.steady_time = steadyTime;
    data.frames_count = frames;
    data.audio_inputs = &input;
    data.audio_outputs = &output;
    data.audio_inputs_count = data.audio_outputs_count = 1;
    data.in_events = in.get();
    data.out_events = out.get();
    return plugin->process (plugin, &data);
}
}
