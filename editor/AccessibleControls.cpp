/*
 * Gives buttons, switches and combo boxes accessibility handlers that report state, value and
 * actions to a screen reader. The button classes share one handler, and the role they pass decides
 * whether it offers any action. The handlers keep references to their controls and read state and
 * text when asked, so there is no second copy to keep in step. The rest swaps an image button
 * between standard and large pictures while painting, when the screen's scale is known.
 */
#include "AccessibleControls.h"

namespace
{
    /** Read-only text value of a control. */
    struct TextValue : juce::AccessibilityTextValueInterface
    {
        explicit TextValue (std::function<juce::String()> textToRead) : text (std::move (textToRead)) {}

        bool isReadOnly() const override                      { return true; }
        juce::String getCurrentValueAsString() const override { return text(); }
        void setValueAsString (const juce::String&) override  {}

        // Called on each read, so the value is always the current one. The functions passed in
        // below capture their control by reference and must not outlive it.
        std::function<juce::String()> text;
    };

    struct ButtonHandler : juce::AccessibilityHandler
    {
        // The base class is built before `button`, so the static helpers take `b` directly instead
        // of reading the member.
        ButtonHandler (juce::Button& b, juce::AccessibilityRole role)
            : AccessibilityHandler (b, role, actionsFor (b, role), interfacesFor (b)), button (b)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            auto state = AccessibilityHandler::getCurrentState();

            if (button.isToggleable())
            {
                state = state.withCheckable();

                if (button.getToggleState())
                    state = state.withChecked();
            }

            return state;
        }

        static juce::AccessibilityActions actionsFor (juce::Button& b, juce::AccessibilityRole role)
        {
            // With no actions, the reader has nothing to offer on a button whose click does
            // nothing.
            if (role == juce::AccessibilityRole::image)
                return {};

            if (! b.isToggleable())
                return juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [&b] { b.triggerClick(); });

            // A switch changes state as a click does, so its attachment tells the host once.
            return juce::AccessibilityActions()
                .addAction (juce::AccessibilityActionType::press, [&b] { b.triggerClick(); })
                .addAction (juce::AccessibilityActionType::toggle, [&b] { b.triggerClick(); });
        }

        static Interfaces interfacesFor (juce::Button& b)
        {
            if (! b.isToggleable())
                return {};

            return { std::make_unique<TextValue> ([&b] { return juce::String (b.getToggleState() ? "On" : "Off"); }) };
        }

        juce::Button& button;
    };

    struct ComboBoxHandler : juce::AccessibilityHandler
    {
        explicit ComboBoxHandler (AccessibleComboBox& box)
            : AccessibilityHandler (box, juce::AccessibilityRole::comboBox,
                                    juce::AccessibilityActions()
                                        .addAction (juce::AccessibilityActionType::press, [&box] { box.showPopup(); })
                                        .addAction (juce::AccessibilityActionType::showMenu, [&box] { box.showPopup(); }),
                                    { std::make_unique<TextValue> ([&box] { return box.getSpokenValue(); }) }),
              comboBox (box)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            // An expandable control also has to say which state it is in, so exactly one of
            // expanded and collapsed is added.
            const auto state = AccessibilityHandler::getCurrentState().withExpandable();
            return comboBox.isPopupActive() ? state.withExpanded() : state.withCollapsed();
        }

        AccessibleComboBox& comboBox;
    };
}

std::unique_ptr<juce::AccessibilityHandler> AccessibleControls::createButtonHandler (juce::Button& button,
                                                                                     juce::AccessibilityRole role)
{
    return std::make_unique<ButtonHandler> (button, role);
}

std::unique_ptr<juce::AccessibilityHandler> AccessibleToggle::createAccessibilityHandler()
{
    return AccessibleControls::createButtonHandler (*this, juce::AccessibilityRole::toggleButton);
}

std::unique_ptr<juce::AccessibilityHandler> AccessibleImageButton::createAccessibilityHandler()
{
    return AccessibleControls::createButtonHandler (*this, role);
}

juce::String AccessibleComboBox::getSpokenValue() const
{
    return spokenValue != nullptr ? spokenValue() : getText();
}

void AccessibleComboBox::spokenValueChanged()
{
    // There may be no handler, for instance while the control is not accessible; then nobody needs
    // telling.
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

std::unique_ptr<juce::AccessibilityHandler> AccessibleComboBox::createAccessibilityHandler()
{
    return std::make_unique<ComboBoxHandler> (*this);
}

void AccessibleImageButton::setPictures (const char* normal, const char* over, const char* down)
{
    pictures.clear();
    for (const auto* name : { normal, over, down })
        pictures.emplace_back (name);

    // Starts with the standard set; paintButton moves to the large one once it sees the real
    // scale.
    usePictures (false);
}

void AccessibleImageButton::usePictures (bool large)
{
    largeInUse = large;
    const auto image = [this, large] (size_t i) -> juce::Image
    {
        // One pixel more than the standard width is a request the standard picture cannot fill:
        // for one 100 pixels wide, 101 is asked for.
        return large ? pictures[i].forPhysicalWidth (pictures[i].standard().getWidth() + 1) : pictures[i].standard();
    };

    // The leading false keeps the button's bounds, which the layout sets; the images are scaled to
    // fit them in proportion.
    setImages (false, true, true,
               image (0), 1.0f, juce::Colours::transparentBlack,
               image (1), 1.0f, juce::Colours::transparentBlack,
               image (2), 1.0f, juce::Colours::transparentBlack);
}

void AccessibleImageButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    if (! pictures.empty())
    {
        // A button 100 wide with a 100 pixel picture stays standard at scale 1 (100 > 100 fails)
        // and goes large at scale 2 (200 > 100).
        const auto large = (float) getWidth() * Picture::physicalScale (g) > (float) pictures[0].standard().getWidth();

        // Only a change of set may get through: setting images asks for a repaint, so doing it on
        // each paint would repaint without end.
        if (large != largeInUse)
            usePictures (large); // repaints with them
    }

    juce::ImageButton::paintButton (g, isHighlighted, isDown);
}
