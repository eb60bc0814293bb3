#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** Gives a processor's open editor a restored size, keeping its position.

    Hosts restore state on threads of their choosing, while components may only be touched on the
    message thread: off it, the resize is posted there, and a pending one dies with this object.
*/
class EditorResizer : private juce::AsyncUpdater
{
public:
    explicit EditorResizer (juce::AudioProcessor& processorToUse) : processor (processorToUse) {}
    ~EditorResizer() override { cancelPendingUpdate(); }

    void resizeOpenEditor (int width, int height)
    {
        pendingWidth.store (width);
        pendingHeight.store (height);

        const auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

        if (messageManager != nullptr && messageManager->isThisTheMessageThread())
        {
            cancelPendingUpdate();
            handleAsyncUpdate();
        }
        else
        {
            triggerAsyncUpdate();
        }
    }

private:
    void handleAsyncUpdate() override
    {
        if (auto* editor = processor.getActiveEditor())
            editor->setSize (pendingWidth.load(), pendingHeight.load());
    }

    juce::AudioProcessor& processor;
    std::atomic<int> pendingWidth { 600 }, pendingHeight { 775 };

    JUCE_DECLARE_NON_COPYABLE (EditorResizer)
};
