/*
 * Resizes run in two directions here. A size from the host goes through adjustSize into the
 * editor, and a size the editor takes by itself goes back out through componentMovedOrResized,
 * with resizingForHost keeping the first path from setting off the second. Both convert with
 * scale, so setScale changes what getSize reports without the editor's own size changing. The
 * timer registered in create belongs to the object, which gives it back in its destructor.
 */
#include "ClapEditor.h"

#include <cmath>
#include <cstring>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace
{
   #if JUCE_WINDOWS
    constexpr const char* windowApi = CLAP_WINDOW_API_WIN32;
   #else
    constexpr const char* windowApi = CLAP_WINDOW_API_X11;
   #endif

    template <typename Extension>
    const Extension* hostExtension (const clap_host_t& host, const char* id)
    {
        return static_cast<const Extension*> (host.get_extension (&host, id));
    }
}

std::unique_ptr<ClapEditor> ClapEditor::create (juce::AudioProcessor& processor, const clap_host_t& host)
{
    // Stays invalid if the host has no timers, which tells the destructor that there is nothing to
    // unregister.
    clap_id timer = CLAP_INVALID_ID;
    const auto* timers = hostExtension<clap_host_timer_support_t> (host, CLAP_EXT_TIMER_SUPPORT);
    const bool ticks = timers != nullptr && timers->register_timer != nullptr && timers->register_timer (&host, timerPeriodMs, &timer);

   #if JUCE_LINUX || JUCE_BSD
    // Tested before the object is made, so a refusal leaves no editor behind in the processor.
    if (! ticks)
        return nullptr;
   #else
    juce::ignoreUnused (ticks);
   #endif

    return std::unique_ptr<ClapEditor> (new ClapEditor (processor, host, timer));
}

ClapEditor::ClapEditor (juce::AudioProcessor& processor, const clap_host_t& hostIn, clap_id timerIn)
    : host (hostIn),
      hostGui (hostExtension<clap_host_gui_t> (hostIn, CLAP_EXT_GUI)),
      hostTimers (hostExtension<clap_host_timer_support_t> (hostIn, CLAP_EXT_TIMER_SUPPORT)),
      timer (timerIn),
      editor (processor.createEditorIfNeeded())
{
    editor->setOpaque (true);
    editor->addComponentListener (this);
}

ClapEditor::~ClapEditor()
{
    // The listener goes first, so that nothing the teardown does to the component can ask the host
    // for a resize. The timer goes last, while the host pointers are still valid.
    editor->removeComponentListener (this);
    editor->removeFromDesktop();
    editor.reset();

    if (timer != CLAP_INVALID_ID && hostTimers != nullptr)
        hostTimers->unregister_timer (&host, timer);
}

bool ClapEditor::isApiSupported (const char* api, bool isFloating)
{
    return api != nullptr && std::strcmp (api, windowApi) == 0 && ! isFloating;
}

const char* ClapEditor::preferredApi()
{
    return windowApi;
}

juce::Rectangle<int> ClapEditor::hostBounds() const
{
    // Rounded to the nearest pixel: an editor 801 wide at scale 1.5 is 1201.5, reported as 1202.
    return { (int) std::lround (editor->getWidth() * scale), (int) std::lround (editor->getHeight() * scale) };
}

bool ClapEditor::setScale (double newScale)
{
    // Written as a negation so that NaN is refused along with zero and negative values; the scale
    // is a divisor in adjustSize and setSize.
    if (! (newScale > 0.0))
        return false;

    scale = newScale;
    editor->setScaleFactor ((float) scale);
    return true;
}

void ClapEditor::getSize (uint32_t& width, uint32_t& height) const
{
    const auto bounds = hostBounds();
    width = (uint32_t) bounds.getWidth();
    height = (uint32_t) bounds.getHeight();
}

void ClapEditor::getResizeHints (clap_gui_resize_hints_t& hints) const
{
    hints = {};
    hints.can_resize_horizontally = hints.can_resize_vertically = editor->isResizable();

    if (auto* constrainer = editor->getConstrainer(); constrainer != nullptr && constrainer->getFixedAspectRatio() > 0.0)
    {
        // The ratio goes out as the constrainer's largest width and height, so those two limits
        // have to stand in the fixed proportion themselves.
        hints.preserve_aspect_ratio = true;
        hints.aspect_ratio_width = (uint32_t) constrainer->getMaximumWidth();
        hints.aspect_ratio_height = (uint32_t) constrainer->getMaximumHeight();
    }
}

void ClapEditor::adjustSize (uint32_t& width, uint32_t& height) const
{
    const auto* constrainer = editor->getConstrainer();

    if (constrainer == nullptr)
    {
        // With no limits to go by, the answer is the present size, whatever was asked for.
        getSize (width, height);
        return;
    }

    // The largest size at the editor's proportion and within its limits that fits the host's box.
    const auto aspect = constrainer->getFixedAspectRatio();
    // Worked in the editor's units. At scale 2 and aspect 2, a box of 1000 x 400 becomes 500 x
    // 200; the width is cut to 400, the height follows as 200, and the host gets 800 x 400.
    auto w = width / scale, h = height / scale;

    if (aspect > 0.0)
        w = std::min (w, h * aspect);

    w = juce::jlimit ((double) constrainer->getMinimumWidth(), (double) constrainer->getMaximumWidth(), std::floor (w));
    // With a fixed aspect the height comes from the width already limited, and is not limited
    // again, which would break the proportion.
    h = aspect > 0.0 ? std::round (w / aspect)
                     : juce::jlimit ((double) constrainer->getMinimumHeight(), (double) constrainer->getMaximumHeight(), std::floor (h));

    width = (uint32_t) std::lround (w * scale);
    height = (uint32_t) std::lround (h * scale);
}

bool ClapEditor::setSize (uint32_t width, uint32_t height)
{
    adjustSize (width, height);
    // Component::setSize calls the listener before it returns, so the flag has to be up around it.
    const juce::ScopedValueSetter<bool> forHost (resizingForHost, true);
    editor->setSize ((int) std::lround (width / scale), (int) std::lround (height / scale));
    return true;
}

bool ClapEditor::setParent (const clap_window_t& window)
{
    // A supported API that is not floating is the one case create's caller accepts, so the same
    // test is used here.
    if (! isApiSupported (window.api, false) || window.ptr == nullptr)
        return false;

    editor->addToDesktop (0, window.ptr);
    editor->setVisible (true);
    return true;
}

bool ClapEditor::setVisible (bool shouldBeVisible)
{
    editor->setVisible (shouldBeVisible);
    return true;
}

void ClapEditor::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // The editor resized itself (its corner, a restored size): the host's window follows.
    if (wasResized && ! resizingForHost && hostGui != nullptr && hostGui->request_resize != nullptr)
    {
        const auto bounds = hostBounds();
        hostGui->request_resize (&host, (uint32_t) bounds.getWidth(), (uint32_t) bounds.getHeight());
    }
}

// Elsewhere than on Linux and BSD this does nothing; the tick still serves ClapPlugin::onTimer,
// which goes on to check the state.
void ClapEditor::dispatchEvents()
{
   #if JUCE_LINUX || JUCE_BSD
    // Each callback takes only what is ready (X11's also what Xlib read ahead, which a poll of
    // the connection would not show), so all are called.
    for (const auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
   #endif
}
