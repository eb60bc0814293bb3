// The module's one export: CLAP's entry, with the factory of its one plug-in.

#include "ClapPlugin.h"

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <cstring>

namespace
{
    uint32_t CLAP_ABI pluginCount (const clap_plugin_factory_t*)
    {
        return 1;
    }

    // Indices run from 0 to pluginCount - 1; any other gets nullptr.
    const clap_plugin_descriptor_t* CLAP_ABI pluginDescriptor (const clap_plugin_factory_t*, uint32_t index)
    {
        return index == 0 ? &ClapPlugin::descriptor : nullptr;
    }

    // An unknown id is refused here, an unsuitable host in ClapPlugin::create. The instance
    // returned lives until the host calls its destroy.
    const clap_plugin_t* CLAP_ABI createPlugin (const clap_plugin_factory_t*, const clap_host_t* host, const char* id)
    {
        if (id == nullptr || std::strcmp (id, ClapPlugin::descriptor.id) != 0)
            return nullptr;

        return ClapPlugin::create (host);
    }

    const clap_plugin_factory_t factory { pluginCount, pluginDescriptor, createPlugin };

    // There is nothing to set up for the module: ClapPlugin::init starts JUCE for each instance.
    bool CLAP_ABI initialise (const char*)
    {
        return true;
    }

    void CLAP_ABI deinitialise()
    {
    }

    // A nullptr tells the host that this kind of factory is not offered.
    const void* CLAP_ABI getFactory (const char* id)
    {
        return id != nullptr && std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr;
    }
}

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry { CLAP_VERSION_INIT, initialise, deinitialise, getFactory };
