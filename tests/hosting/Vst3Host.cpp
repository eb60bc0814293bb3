/*
 * Defines the identifiers of the VST3 interfaces that the host queries.
 */
#include "Vst3Host.h"

namespace Steinberg::Vst
{
    DEF_CLASS_IID (IComponent)
    DEF_CLASS_IID (IAudioProcessor)
    DEF_CLASS_IID (IEditController)
    DEF_CLASS_IID (IConnectionPoint)
}
