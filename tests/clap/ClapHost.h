#pragma once

#include <clap/entry.h>
#include <clap/ext/audio-ports.h>
#include <clap/ext/gui.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#include <atomic>
#include <chrono>
#include <map>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

/** The project's own CLAP host, for the tests: it loads a module as a host does (dlopen, or
    LoadLibrary on Windows), offers the extensions it is told to and checks that the plug-in calls
    each of them from the threads CLAP allows.
*/
namespace ClapHost
{
    /** A loaded module with its entry initialised; deinitialised and unloaded with it. */
    class Module
    {
    public:
        explicit Module (const std::string& path);
        ~Module();

        bool isLoaded() const noexcept { return factory != nullptr; }
        const clap_plugin_entry_t* entry = nullptr;
        const clap_plugin_factory_t* factory = nullptr;

    private:
        void* handle = nullptr;
    };

    /** The extensions a host offers. */
    struct Offers
    {
        bool params = true, state = true, latency = true, threadCheck = true, timers = true, gui = true;
    };

    /** What the host offers and what it saw. The thread that makes it is its main thread. */
    class Host
    {
    public:
        static constexpr Offers nothing { false, false, false, false, false, false };

        explicit Host (Offers offers = Offers());

        const clap_host_t* get() const noexcept { return &host; }

        /** The thread that processes; none is taken for it until this is called from it. */
        void becomeAudioThread() noexcept { audioThread = std::this_thread::get_id(); }

        /** Runs what the plug-in asked for on the main thread: its callback, and the tick of each
            timer whose period has passed since its last.
        */
        void runMainThreadWork (const clap_plugin_t* plugin);

        std::atomic<int> callbackRequests { 0 }, flushRequests { 0 }, dirtyMarks { 0 }, valueRescans { 0 };
        std::atomic<int> threadViolations { 0 };
        std::string firstViolation;

        struct Timer
        {
            clap_id id;
            uint32_t period;
        };
        std::vector<Timer> timers;

        struct Resize
        {
            uint32_t width, height;
        };
        std::vector<Resize> resizeRequests;

    private:
        static const void* extension (const clap_host_t*, const char* id);
        static Host& from (const clap_host_t* h) { return *static_cast<Host*> (h->host_data); }

        /** Counts a violation unless the calling thread is the main thread (or not the audio thread). */
        void expectMainThread (const char* what);
        void expectNotAudioThread (const char* what);

        Offers offers;
        clap_host_t host;
        std::thread::id mainThread = std::this_thread::get_id(), audioThread;
        std::atomic<bool> callbackPending { false };
        clap_id nextTimer = 1;
        std::map<clap_id, std::chrono::steady_clock::time_point> lastTicks;
    };

    //==============================================================================
    /** An instance, created and initialised, with the extensions the plug-in offers. */
    struct Instance
    {
        Instance (const Module& module, const Host& host, const char* id = "com.brellmark.quorvellefree");
        ~Instance();

        bool isReady() const noexcept { return plugin != nullptr && initialised; }

        template <typename Extension>
        const Extension* extension (const char* id) const
        {
            return static_cast<const Extension*> (plugin->get_extension (plugin, id));
        }

        /** The parameter's id by its name; CLAP_INVALID_ID if there is none. */
        clap_id idOf (const std::string& name) const;

        std::vector<char> save (size_t bytesPerCall) const;
        bool load (const std::vector<char>& data, size_t bytesPerCall) const;

        const clap_plugin_t* plugin = nullptr;
        bool initialised = false;
        const clap_plugin_params_t* params = nullptr;
        const clap_plugin_state_t* state = nullptr;
    };

    //==============================================================================
    /** Parameter-value events for one block, in time order; no allocation once reserved. */
    class InputEvents
    {
    public:
        InputEvents();
        void reserve (size_t n) { events.reserve (n); }
        void clear() noexcept { events.clear(); }
        void addValue (uint32_t time, clap_id id, double value);
        const clap_input_events_t* get() const noexcept { return &list; }

    private:
        std::vector<clap_event_param_value_t> events;
        clap_input_events_t list;
    };

    /** What the plug-in sends back: its events' kinds, ids and values, kept in reserved room. */
    class OutputEvents
    {
    public:
        struct Event
        {
            uint16_t type;
            clap_id id;
            double value;
        };

        explicit OutputEvents (size_t room = 256);
        const clap_output_events_t* get() const noexcept { return &list; }
        std::vector<Event> events;

    private:
        clap_output_events_t list;
    };

    /** Sends values by parameter name at frame 0 through `params.flush`, as a host does while not
        processing; returns what the plug-in sent back.
    */
    std::vector<OutputEvents::Event> flush (const Instance& instance, const std::vector<std::pair<std::string, double>>& values);

    /** Runs one block: `channels` hold the input and get the output, in place. */
    clap_process_status process (const clap_plugin_t* plugin, float* const* channels, uint32_t numInputChannels,
                                 uint32_t frames, const InputEvents& in, OutputEvents& out, int64_t steadyTime);
}
