#pragma once

// The built VST3 module loaded the way a host's scanner and loader do it: open the shared object,
// enter the module, ask for the factory. Only the SDK's interface headers are used, so nothing of
// the plug-in's own framework is involved on this side.

#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

/** The module, entered for the lifetime of this object. */
class LoadedVst3Module
{
public:
    explicit LoadedVst3Module (const char* path) : handle (dlopen (path, RTLD_NOW | RTLD_LOCAL))
    {
        if (handle == nullptr)
            return;

        using EntryFunction = bool (*) (void*);
        using FactoryFunction = Steinberg::IPluginFactory* (*) ();

        const auto entry = reinterpret_cast<EntryFunction> (dlsym (handle, "ModuleEntry"));
        const auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (handle, "GetPluginFactory"));
        entered = entry != nullptr && entry (handle);

        if (entered && getFactory != nullptr)
            factory = getFactory();
    }

    ~LoadedVst3Module()
    {
        if (factory != nullptr)
            factory->release();

        if (entered)
            if (const auto exit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
                exit();

        if (handle != nullptr)
            dlclose (handle);
    }

    /** The factory's own interface `Interface` (IPluginFactory2, ...), or nullptr. */
    template <typename Interface>
    Interface* query() const
    {
        void* result = nullptr;
        if (factory == nullptr || factory->queryInterface (Interface::iid, &result) != Steinberg::kResultOk)
            return nullptr;

        return static_cast<Interface*> (result);
    }

    /** A new object of class `classId`, seen through `Interface`, or nullptr. */
    template <typename Interface>
    Interface* create (const Steinberg::TUID classId) const
    {
        void* result = nullptr;
        if (factory == nullptr || factory->createInstance (classId, Interface::iid, &result) != Steinberg::kResultOk)
            return nullptr;

        return static_cast<Interface*> (result);
    }

    void* handle = nullptr;
    bool entered = false;
    Steinberg::IPluginFactory* factory = nullptr;

    LoadedVst3Module (const LoadedVst3Module&) = delete;
    LoadedVst3Module& operator= (const LoadedVst3Module&) = delete;
};

/** The class identifiers: four 32-bit words 0xABCDEF01, then 0x9182FAEB (component) or 0x1234ABCD
    (controller), then the manufacturer and plug-in codes "Brmk" and "Afxf". On this platform the
    SDK stores each word most significant byte first.
*/
namespace Vst3ClassIds
{
    inline constexpr Steinberg::TUID component { '\xAB', '\xCD', '\xEF', '\x01', '\x91', '\x82', '\xFA', '\xEB', 'B', 'r', 'm', 'k', 'A', 'f', 'x', 'f' };
    inline constexpr Steinberg::TUID controller { '\xAB', '\xCD', '\xEF', '\x01', '\x12', '\x34', '\xAB', '\xCD', 'B', 'r', 'm', 'k', 'A', 'f', 'x', 'f' };
}
