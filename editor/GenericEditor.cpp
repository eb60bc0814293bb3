/*
 * Builds the plug-in's window: it lays out the controls, ties them to the parameters, draws and
 * drags the blend pad, handles the keyboard and runs the preset menu. The two pad value boxes are
 * the link between pad and parameters: a drag writes to them, their attachments pass the values
 * on, and painting reads the handle's position back from them. Positions are kept in reference
 * coordinates and multiplied by one scale taken from the width. The preset menu must be rebuilt
 * before its display is refreshed, and a timer compares the processor's changed flag with what the
 * marker last showed.
 */
#include "GenericEditor.h"

#include "lookandfeel/LookAndFeelDrawing.h"

#include <limits>

namespace
{
    using LookAndFeelDrawing::roundHalfAway;

    const juce::Colour menuBackground (0xff002233);
    const juce::Colour menuOutline (0xffdbe0e2);
    const juce::Colour menuText (0xffffffff);
    const juce::Colour versionText (0xff526068);
    const juce::Colour crossHair (0xffff8c00);
    const juce::Colour handle (0xffffffff);
    const juce::Colour messageText (0xffff6a4d);

    const juce::String presetExtension (PresetLibrary::fileExtension);

    // 25 checks of the changed marker per second.
    constexpr int timerIntervalMs = 40;
    constexpr int padValueBoxWidth = 60, padValueBoxHeight = 20;

}

//==============================================================================
GenericEditor::GenericEditor (AfxProcessor& p, juce::AudioProcessorValueTreeState& parameterState)
    : AudioProcessorEditor (p), processor (p), parameters (parameterState)
{
    // The size comes from the processor, where resized() stores it, so a reopened editor keeps its
    // size. setSize can call resized() right here, before any control is set up, so resized() may
    // only rely on members that are already constructed.
    const auto storedSize = processor.getEditorSize();
    setSize (storedSize.x, storedSize.y);

    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, referenceWidth, referenceHeight);
    // updateGeometry takes the scale from the width alone; the fixed ratio is what makes that
    // scale right for the height too.
    getConstrainer()->setFixedAspectRatio ((double) referenceWidth / (double) referenceHeight);

    // addControls reads the scale and the text box sizes, so they have to be valid by now even if
    // setSize changed nothing and skipped resized().
    updateGeometry();

    // A new editor has shown no marker yet, whatever an earlier one showed.
    changedMarker.setText (" ", juce::dontSendNotification);
    // With 0 stored as shown, a processor already marked as changed counts as a fresh change, and
    // the first marker update puts up the star.
    processor.setChangedShown (0);
    displayedPresetName = processor.getPresetName();

    // Run once by hand so that the marker is right from the start and not only after the first
    // interval.
    timerCallback();
    startTimer (timerIntervalMs);

    setLookAndFeel (&afxLookAndFeel);

    addControls();

    // The order matters: the refresh looks for the current preset among the items and folder
    // groups that the rebuild creates.
    rebuildPresetList();
    refreshPresetDisplay();

    saveButton.setPictures ("Save_OFF_png", "Save_OFF_png", "Save_ON_png");
    saveButton.setBounds (scaled ({ 450, 748, 100, 27 }));
    saveButton.onClick = [this] { openSaveDialog(); };

    describeControls();
    // The true also brings in mouse events from nested children.
    addMouseListener (&mousePressWatcher, true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

GenericEditor::~GenericEditor()
{
    // The desktop keeps a plain pointer to this listener, so it has to go before the editor does.
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    removeMouseListener (&mousePressWatcher);
    stopTimer();
    endPadGesture(); // a pad drag cut short still ends its gestures
    // The look-and-feel is a member, so the editor must let go of it before the members are
    // destroyed.
    setLookAndFeel (nullptr);
}

//==============================================================================
// Layout

std::vector<GenericEditor::Placement> GenericEditor::referenceLayout()
{
    // Bounds at scale 1, multiplied by scaled() on each resize. A control missing here is not
    // moved or sized with the window, except the mono switch, which resized() places itself. The
    // blend pad's numbers repeat those in updateGeometry and must change together with them.
    return {
        { &bypassButton,      { 23, 10, 79, 30 } },
        { &logoButton,        { 498, 10, 79, 30 } },
        { &versionLabel,      { 513, 50, 80, 20 } },
        { &mixKnob,           { 29, 79, 142, 183 } },
        { &dkKnob,            { 217, 67, 166, 196 } },
        { &srrKnob,           { 429, 79, 142, 183 } },
        { &mixLockButton,     { 64, 224, 16, 16 } }, // clear of the X-MIX value box below it
        { &algorithmBoxes[0], { 25, 284, 125, 25 } },
        { &algorithmBoxes[1], { 450, 284, 125, 25 } },
        { &algorithmBoxes[2], { 450, 540, 125, 25 } },
        { &algorithmBoxes[3], { 25, 540, 125, 25 } },
        { &blendXBox,         { 70, 412, 60, 20 } },
        { &blendYBox,         { 470, 412, 60, 20 } },
        { &hpfKnob,           { 40, 596, 120, 150 } },
        { &volKnob,           { 240, 596, 120, 150 } },
        { &lpfKnob,           { 440, 596, 120, 150 } },
        { &saveButton,        { 450, 748, 100, 27 } },
        // The dark field of the bottom strip, between the PRESET caption and SAVE: the marker at
        // its left end, the box (text centred, arrow at its right end) over the rest.
        { &changedMarker,     { 132, 752, 16, 21 } },
        { &presetBox,         { 150, 752, 290, 21 } },
        { &messageLine,       { 130, 752, 310, 21 } },
        { &blendPad,          { 172, 297, 255, 255 } }, // the pad's grid, for the keyboard and screen readers
    };
}

juce::Rectangle<int> GenericEditor::scaled (juce::Rectangle<int> reference) const noexcept
{
    // Each of the four numbers is rounded by itself. At scale 0.8, { 23, 10, 79, 30 } becomes
    // 18.4, 8, 63.2 and 24, so { 18, 8, 63, 24 }.
    return { roundHalfAway ((float) reference.getX() * scale), roundHalfAway ((float) reference.getY() * scale),
             roundHalfAway ((float) reference.getWidth() * scale), roundHalfAway ((float) reference.getHeight() * scale) };
}

void GenericEditor::updateGeometry()
{
    scale = (float) getWidth() / (float) referenceWidth;

    // The pad's geometry stays in floats, so that converting between handle positions and
    // parameter values loses nothing to whole pixels.
    padX = 172.0f * scale;
    padY = 297.0f * scale;
    padWidth = 255.0f * scale;
    padHeight = 255.0f * scale;
    padMargin = 64.0f * scale;
    updatePadArea();

    textBoxWidth = roundHalfAway (60.0f * scale);
    textBoxHeight = roundHalfAway (20.0f * scale);
}

void GenericEditor::updatePadArea() noexcept
{
    // The pad with its margin on all four sides, which is where a drag is accepted. At scale 1
    // that is x 172 - 64 = 108, y 297 - 64 = 233, and 2 * 64 + 255 = 383 for both width and
    // height.
    padArea = { (int) (padX - padMargin), (int) (padY - padMargin),
                (int) (2.0f * padMargin + padWidth), (int) (2.0f * padMargin + padHeight) };
}

void GenericEditor::resized()
{
    processor.setEditorSize (getWidth(), getHeight());

    // Must come before the placements, because scaled() uses the new scale.
    updateGeometry();

    for (const auto& placement : referenceLayout())
        placement.component->setBounds (scaled (placement.bounds));

    // A slider's text box has its own fixed size and does not follow the bounds, so it is set
    // again for each scale. The pad's value boxes are left out because a bar slider's text box
    // fills the slider.
    for (auto* knob : { &mixKnob, &dkKnob, &srrKnob, &hpfKnob, &volKnob, &lpfKnob })
        knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, textBoxWidth, textBoxHeight);

    versionLabel.setFont (juce::Font ((float) roundHalfAway (15.0f * scale)));

    // The mono switch belongs to the standalone application; in a host it stays an empty rectangle.
    if (isStandalone())
        monoButton.setBounds (scaled ({ 102, 10, 70, 30 }));

    repaint (padArea);
}

bool GenericEditor::isStandalone() const noexcept
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;
}

//==============================================================================
// Controls

void GenericEditor::addControls()
{
    setUpToggle (bypassButton, Parameters::ID::bypass, bypassAttachment);
    bypassButton.onClick = [this] { repaint(); }; // the background changes with bypass

    addChildComponent (monoButton);
    monoButton.setLookAndFeel (&monoLookAndFeel);
    // Mono input is not a parameter but a state of the processor, so no attachment keeps it in
    // step: it is read once here without notification and written back on each click.
    monoButton.setToggleState (processor.getMonoInState(), juce::dontSendNotification);
    monoButton.onClick = [this] { processor.setMonoInState (monoButton.getToggleState()); };
    monoButton.setVisible (isStandalone());

    setUpKnob (mixKnob, Parameters::ID::mix, sliderLookAndFeelM, mixAttachment);
    setUpKnob (dkKnob, Parameters::ID::decay, sliderLookAndFeelL, dkAttachment);
    setUpKnob (srrKnob, Parameters::ID::warp, sliderLookAndFeelM, srrAttachment);
    setUpKnob (hpfKnob, Parameters::ID::highPass, sliderLookAndFeelS, hpfAttachment);
    setUpKnob (volKnob, Parameters::ID::level, sliderLookAndFeelS, volAttachment);
    setUpKnob (lpfKnob, Parameters::ID::lowPass, sliderLookAndFeelS, lpfAttachment);

    setUpToggle (mixLockButton, Parameters::ID::mixLock, mixLockAttachment);
    mixLockButton.setLookAndFeel (&presetLookAndFeel);
    mixLockButton.onClick = [this] { repaint(); };

    addAndMakeVisible (versionLabel);
    versionLabel.setText ("v1.3.0 Free", juce::dontSendNotification);
    versionLabel.setColour (juce::Label::textColourId, versionText);
    versionLabel.setFont (juce::Font ((float) roundHalfAway (15.0f * scale)));

    const auto& algorithmIds = processor.getAlgorithmIds();

    for (int slot = 0; slot < 4; ++slot)
    {
        auto& box = algorithmBoxes[slot];
        addAndMakeVisible (box);
        // Item ids start at 1 because 0 means "nothing selected" in a combo box. The items must be
        // in place before the attachment is made, since it selects the current algorithm at once,
        // by its position among them.
        box.addItemList (processor.getAlgorithmNames(), 1);
        box.setColour (juce::ComboBox::backgroundColourId, menuBackground);
        box.setColour (juce::ComboBox::outlineColourId, menuOutline);
        box.setColour (juce::ComboBox::textColourId, menuText);
        box.setJustificationType (juce::Justification::centred);
        algorithmAttachments[slot] = std::make_unique<juce::ComboBoxParameterAttachment> (
            *parameters.getParameter (algorithmIds[slot]), box);
    }

    setUpPadValueBox (blendXBox, Parameters::ID::blendX, blendXAttachment);
    setUpPadValueBox (blendYBox, Parameters::ID::blendY, blendYAttachment);
    // The attachments have just given both boxes their first values, so the handle can now take
    // its position from them.
    syncHandleFromParameters();

    addAndMakeVisible (logoButton);
    logoButton.setPictures ("BM_N_png", "BM_P_png", "BM_P_png");
    logoButton.setBounds (scaled ({ 498, 10, 79, 30 }));

    addAndMakeVisible (presetBox);
    presetBox.setLookAndFeel (&presetLookAndFeel);
    // Runs for the user's choices; the code that fills or refreshes the box uses
    // dontSendNotification, so it does not load a preset by itself.
    presetBox.onChange = [this] { presetChosen(); };

    addAndMakeVisible (saveButton);

    addAndMakeVisible (changedMarker);
    changedMarker.setJustificationType (juce::Justification::centred);
    changedMarker.setColour (juce::Label::textColourId, crossHair);
    changedMarker.setFont (juce::Font ((float) roundHalfAway (20.0f * scale), juce::Font::bold));

    // Covers the preset field while it has something to say.
    addChildComponent (messageLine);
    messageLine.setJustificationType (juce::Justification::centred);
    messageLine.setColour (juce::Label::backgroundColourId, menuBackground);
    messageLine.setColour (juce::Label::textColourId, messageText);
    // An error message can be long: it may be squeezed to half its width before it is cut off.
    messageLine.setMinimumHorizontalScale (0.5f);
    messageLine.setFont (juce::Font ((float) roundHalfAway (14.0f * scale)));

    addAndMakeVisible (blendPad);
}

void GenericEditor::describeControls()
{
    // In reading order: the top bar, the main controls left to right, the algorithm slots with the
    // pad between them (A, B, then the pad's row, then D, C), the lower knobs, the preset strip.
    struct Description
    {
        juce::Component& control;
        const char* title;
        const char* help;
    };

    // The array's order is the Tab order, so moving a row moves the control in the focus sequence.
    const Description descriptions[] = {
        { bypassButton,      "BYPASS",      "Fades the effect out, leaving the dry signal" },
        { monoButton,        "MONO",        "Takes the input as mono" },
        { logoButton,        "Brellmark",   "The maker's logo" },
        { mixKnob,           "X-MIX",       "Mix of the dry signal and the effect" },
        { mixLockButton,     "MIX LOCK",    "Keeps X-MIX where it is when a preset loads" },
        { dkKnob,            "DECAY",       "Length of the reverb tails" },
        { srrKnob,           "WARP",        "Rate the algorithms run at; 100 is the full rate, lower values warp the sound" },
        { algorithmBoxes[0], "Algorithm A", "Algorithm of slot A, blended in at the pad's top left corner" },
        { algorithmBoxes[1], "Algorithm B", "Algorithm of slot B, blended in at the pad's top right corner" },
        { blendXBox,         "X",           "Blend pad position from left, 0, to right, 100" },
        { blendPad,          "X/Y blend",   "Blends the four algorithms; the arrow keys move X and Y" },
        { blendYBox,         "Y",           "Blend pad position from bottom, 0, to top, 100" },
        { algorithmBoxes[3], "Algorithm D", "Algorithm of slot D, blended in at the pad's bottom left corner" },
        { algorithmBoxes[2], "Algorithm C", "Algorithm of slot C, blended in at the pad's bottom right corner" },
        { hpfKnob,           "HPF",         "High-pass filter on the effect; 20 Hz lets everything through" },
        { volKnob,           "LEVEL",       "Level of the effect" },
        { lpfKnob,           "LPF",         "Low-pass filter on the effect; 20 kHz lets everything through" },
        { presetBox,         "PRESET",      "The current preset; choose another to load it" },
        { saveButton,        "SAVE",        "Saves the current settings as a preset" },
    };

    // Counting starts at 1 because 0 stands for "no explicit order" in JUCE. BYPASS gets 1, MONO
    // 2, and so on down the table.
    auto order = 1;

    for (const auto& description : descriptions)
    {
        description.control.setTitle (description.title);
        description.control.setHelpText (description.help);
        description.control.setExplicitFocusOrder (order++);
        description.control.addKeyListener (&keyWatcher);
    }

    logoButton.setWantsKeyboardFocus (false); // a click does nothing: Tab passes it by

    // The version and the resize corner are decoration; the marker is read out as part of the
    // preset box's value.
    versionLabel.setAccessible (false);
    if (resizableCorner != nullptr)
        resizableCorner->setAccessible (false);
    changedMarker.setAccessible (false);
    presetBox.spokenValue = [this] { return presetSpokenValue(); };

    // The editor is a group of its own that keyboard focus and screen readers enter.
    setTitle (title);
    setHelpText ("Reverb and space-texture effect");
    setWantsKeyboardFocus (true);
    // Makes Tab travel among the editor's own controls, the same set that keyPressed asks the
    // traverser for.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
}

juce::String GenericEditor::presetSpokenValue() const
{
    // A changed preset has no selected entry and its name is then the box's placeholder text, so
    // that is read instead. With the marker showing "*", a preset named Hall reads as "Hall,
    // changed". The comparison relies on updateChangedMarker writing exactly "*".
    const auto shown = presetBox.getSelectedId() != 0 ? presetBox.getText() : presetBox.getTextWhenNothingSelected();
    return changedMarker.getText() == "*" ? shown + ", changed" : shown;
}

std::unique_ptr<juce::AccessibilityHandler> GenericEditor::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

void GenericEditor::setUpKnob (ParameterSlider& knob, const char* parameterId, juce::LookAndFeel& knobLookAndFeel,
                               std::unique_ptr<juce::SliderParameterAttachment>& attachment)
{
    addAndMakeVisible (knob);
    knob.setLookAndFeel (&knobLookAndFeel);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, textBoxWidth, textBoxHeight);
    attach (knob, parameterId, attachment);
}

void GenericEditor::setUpPadValueBox (ParameterSlider& box, const char* parameterId,
                                      std::unique_ptr<juce::SliderParameterAttachment>& attachment)
{
    // A bar slider whose value box covers it; its look-and-feel draws no bar, so only the number shows.
    addAndMakeVisible (box);
    box.setLookAndFeel (&invisibleSliderLookAndFeel);
    box.setSliderStyle (juce::Slider::LinearBarVertical);
    box.setTextBoxStyle (juce::Slider::TextBoxBelow, false, padValueBoxWidth, padValueBoxHeight);
    attach (box, parameterId, attachment);
    // Fires for each change of the value, whether from typing, the arrow keys, a pad drag or the
    // host, so the handle is redrawn in all these cases. It is set after attaching, so the initial
    // value does not trigger it.
    box.onValueChange = [this]
    {
        repaint();
        blendPad.valueChanged();
    };
}

// Binds a slider to a parameter, whose id must exist because the pointer is used unchecked. The
// default is stored as 0 to 1 and has to be converted to the slider's units: on a linear range of
// 0 to 100, 0.5 becomes 50.
void GenericEditor::attach (ParameterSlider& slider, const char* parameterId,
                            std::unique_ptr<juce::SliderParameterAttachment>& attachment)
{
    auto& parameter = *parameters.getParameter (parameterId);
    attachment = std::make_unique<juce::SliderParameterAttachment> (parameter, slider);

    // A double-click returns to the default; no modifier turns a single click into one.
    slider.setDoubleClickReturnValue (true, parameter.convertFrom0to1 (parameter.getDefaultValue()), {});
}

void GenericEditor::setUpToggle (juce::ToggleButton& button, const char* parameterId,
                                 std::unique_ptr<juce::ButtonParameterAttachment>& attachment)
{
    addAndMakeVisible (button);
    attachment = std::make_unique<juce::ButtonParameterAttachment> (*parameters.getParameter (parameterId), button);
}

//==============================================================================
// Drawing and the pad

void GenericEditor::paint (juce::Graphics& g)
{
    auto& background = bypassButton.getToggleState() ? bypassBackgroundImage : backgroundImage;
    scaledBackground.draw (g, background, getLocalBounds());

    // While bypassed only the background is drawn, without cross hair or handle.
    if (bypassButton.getToggleState())
        return;

    updatePadArea();
    // Taking the position from the boxes on each paint is what makes the handle follow automation
    // and preset loads.
    syncHandleFromParameters();

    // handleY grows upwards and screen coordinates grow downwards, so it is subtracted from the
    // pad's last row. At scale 1, handleY 0 gives 297 + 255 - 1 = 551, the bottom, and 254 gives
    // 297, the top.
    const auto yh = padY + padHeight - 1.0f - handleY;
    const auto xh = padX + handleX;
    horizontalLine = { padX, yh, padX + padWidth, yh };
    verticalLine = { xh, padY, xh, padY + padHeight };

    g.setColour (crossHair);
    g.drawLine (horizontalLine, 1.0f);
    g.drawLine (verticalLine, 1.0f);

    g.setColour (handle);
    g.fillEllipse (xh - 6.0f, yh - 6.0f, 11.0f, 11.0f);
}

void GenericEditor::syncHandleFromParameters()
{
    // The inverse of the conversion in mouseDrag: at scale 1 a value of 50 gives 254 * 50 / 100 =
    // 127. Both must use the same pad size less one, or the handle would jump after a drag.
    handleX = (padWidth - 1.0f) * (float) blendXBox.getValue() / 100.0f;
    handleY = (padHeight - 1.0f) * (float) blendYBox.getValue() / 100.0f;
}

void GenericEditor::mouseDrag (const juce::MouseEvent& event)
{
    const auto ex = event.x, ey = event.y;

    // Outside pad and margin the handle stays at its last position. The gesture remains open, so
    // the drag carries on when the mouse comes back.
    if (ex < padArea.getX() || ey < padArea.getY() || ex >= padArea.getRight() || ey >= padArea.getBottom())
        return;

    // Inside the margin the handle sticks to the nearest pad edge. Y grows upwards.
    auto hx = juce::jmax (0.0f, (float) ex - padX);
    // At scale 1, a mouse x of 480 gives 480 - 172 = 308, which is held at 254, the last position
    // on the pad.
    if (hx >= padWidth)
        hx = padWidth - 1.0f;

    // At scale 1, a mouse y of 297 gives 254, the top, while 600 gives 254 - 303 = -49, which
    // becomes 0, the bottom.
    auto hy = juce::jmax (0.0f, (padHeight - 1.0f) - ((float) ey - padY));
    if (hy >= padHeight)
        hy = padHeight - 1.0f;

    handleX = hx;
    handleY = hy;

    // One gesture for each parameter spans the whole drag, so the host sees a single edit and not
    // one per mouse step. It has to be opened here, before the first value is sent, because the
    // boxes' attachments open one only for a drag on the box itself.
    if (! padGestureActive)
    {
        padGestureActive = true;
        parameters.getParameter (Parameters::ID::blendX)->beginChangeGesture();
        parameters.getParameter (Parameters::ID::blendY)->beginChangeGesture();
    }

    // The division by the size less one lets the far edge reach exactly 100: at scale 1, 254 * 100
    // / 254.
    blendXBox.setValue (hx * 100.0f / (padWidth - 1.0f), juce::sendNotificationSync);
    blendYBox.setValue (hy * 100.0f / (padHeight - 1.0f), juce::sendNotificationSync);

    repaint (padArea);
}

//==============================================================================
// The keyboard

juce::Component* GenericEditor::getFocusedControl() const
{
    // Climbs from the focused component to the direct child of the editor that holds it, so a text
    // field open inside a knob counts as that knob. The result is null when the editor itself or
    // something outside it has the focus.
    for (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr;
         focused = focused->getParentComponent())
        if (focused->getParentComponent() == this)
            return focused;

    return nullptr;
}

bool GenericEditor::controlUsesKey (juce::Component& control, const juce::KeyPress& key)
{
    // Sliders decide for themselves: a key is theirs if it would give them a value.
    if (auto* slider = dynamic_cast<ParameterSlider*> (&control))
        return slider->valueForKey (key).has_value();

    const auto code = key.getKeyCode();
    const auto isArrow = code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey
                      || code == juce::KeyPress::upKey || code == juce::KeyPress::downKey;
    // Comparing whole key presses leaves out modifiers, so Space counts here but Ctrl+Space does
    // not.
    const auto isPress = key == juce::KeyPress (juce::KeyPress::spaceKey) || key == juce::KeyPress (juce::KeyPress::returnKey);

    if (dynamic_cast<BlendPadControl*> (&control) != nullptr)
        return isArrow && ! key.getModifiers().isAnyModifierKeyDown();

    if (dynamic_cast<juce::ComboBox*> (&control) != nullptr)
        return isArrow || isPress;

    return dynamic_cast<juce::Button*> (&control) != nullptr && isPress;
}

// Returning true consumes the key and false passes it on, so only keys that were acted on return
// true.
bool GenericEditor::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::tabKey))
    {
        setKeyboardInUse (true);

        // From one of the controls the window moves the focus on; from the editor itself (or
        // with nothing focused yet), Tab enters its first control and Shift-Tab its last.
        if (getFocusedControl() != nullptr)
            return false;

        if (auto traverser = createKeyboardFocusTraverser())
        {
            // The list is in focus order, so its ends are the first and last rows of
            // describeControls that can take the focus.
            const auto controls = traverser->getAllComponents (this);

            if (! controls.empty())
            {
                (key.getModifiers().isShiftDown() ? controls.back() : controls.front())->grabKeyboardFocus();
                return true;
            }
        }

        return false;
    }

    // Space presses the focused switch or button and opens the focused menu, as Enter does.
    if (key == juce::KeyPress (juce::KeyPress::spaceKey))
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();

        // The focused component may belong to another window or be null; the cast and isParentOf
        // let only a button inside this editor through.
        if (auto* button = dynamic_cast<juce::Button*> (focused); button != nullptr && isParentOf (button))
        {
            button->triggerClick();
            return true;
        }

        if (auto* box = dynamic_cast<juce::ComboBox*> (focused); box != nullptr && isParentOf (box))
        {
            box->showPopup();
            return true;
        }
    }

    // Every other key stays the host's.
    return false;
}

void GenericEditor::setKeyboardInUse (bool inUse)
{
    // Skips the full repaint on each further Tab, when the state is already set.
    if (keyboardInUse == inUse)
        return;

    keyboardInUse = inUse;
    repaint();
}

// The grab happens only when a parent of the editor has the focus. The call it causes in turn
// reports the editor itself, which is not its own parent, so this does not loop.
void GenericEditor::globalFocusChanged (juce::Component* focused)
{
    // The standalone application's window takes the focus for itself when the window system gives
    // it: pass it on, so that the first key already reaches the editor. Inside a host the editor
    // waits for a click or the host's own focus handling, to leave the keys to the host.
    if (isStandalone() && focused != nullptr && focused->isParentOf (this))
        grabKeyboardFocus();

    // The outline has moved from one control to another, so both the old and the new place need
    // painting.
    if (keyboardInUse)
        repaint();
}

void GenericEditor::paintOverChildren (juce::Graphics& g)
{
    if (! keyboardInUse)
        return;

    // Drawn after the children so that no control covers the outline. With the focus on the editor
    // itself there is no control to mark.
    if (auto* control = getFocusedControl(); control != nullptr && control->isVisible())
        afxLookAndFeel.drawKeyboardFocusOutline (g, control->getBounds());
}

void GenericEditor::mouseUp (const juce::MouseEvent&)
{
    endPadGesture();
}

void GenericEditor::endPadGesture()
{
    // Also reached after plain clicks and from the destructor; the flag makes sure that each begun
    // gesture is ended exactly once.
    if (! padGestureActive)
        return;

    padGestureActive = false;
    parameters.getParameter (Parameters::ID::blendX)->endChangeGesture();
    parameters.getParameter (Parameters::ID::blendY)->endChangeGesture();
}

//==============================================================================
void GenericEditor::timerCallback()
{
    updateChangedMarker();
}

//==============================================================================
// Presets

void GenericEditor::rebuildPresetList()
{
    presetBox.setColour (juce::ComboBox::backgroundColourId, menuBackground);
    presetBox.setColour (juce::ComboBox::outlineColourId, menuOutline);
    presetBox.setColour (juce::ComboBox::textColourId, menuText);
    presetBox.setJustificationType (juce::Justification::centred);
    // Clearing also drops the selection, so a call to refreshPresetDisplay has to follow each
    // rebuild. It sends no notification, because presetChosen would otherwise run.
    presetBox.clear (juce::dontSendNotification);

    library.ensurePresetFolders();

    // Three actions first: the display refresh never matches the first three entries.
    presetBox.addItem ("Save preset...", savePresetItemId);
    presetBox.addItem ("Reload preset list", reloadListItemId);
    presetBox.addItem ("Show preset folder", showFolderItemId);
    presetBox.addSeparator();

    folderGroups.clear();
    presetFiles.clear();

    // Each folder's ids lie within its own million: base, base + 1, ...
    auto baseId = folderIdSpan;

    for (const auto& folder : library.listPresets())
    {
        // Stops before the ids overflow, subtracting on the right because adding to baseId could
        // itself overflow. With a span of 1000000, base 2146000000 still fits under 2147483647 and
        // 2147000000 does not.
        if (baseId > std::numeric_limits<int>::max() - folderIdSpan)
            break;

        juce::PopupMenu presets;
        auto id = baseId;

        for (const auto& file : folder.presets)
        {
            // Presets beyond a folder's span are left out, since their ids would run into the next
            // folder's.
            if (id - baseId >= folderIdSpan)
                break;

            presets.addItem (id, PresetFile::presetNameFor (file));
            presetFiles[id++] = file;
        }

        // An empty folder is still listed, but disabled. The combo box has no call of its own for
        // submenus, hence its root menu.
        presetBox.getRootMenu()->addSubMenu (folder.name, presets, ! folder.presets.isEmpty());
        folderGroups.push_back ({ baseId, folder.name });
        baseId += folderIdSpan;
    }
}

int GenericEditor::findFolderBaseId (const juce::String& folderName) const
{
    for (const auto& group : folderGroups)
        if (group.folderName == folderName)
            return group.baseId;

    // Lies below all ids in use; refreshPresetDisplay counts on this to match nothing.
    return -1;
}

void GenericEditor::refreshPresetDisplay()
{
    const auto name = processor.getPresetName();
    const auto folder = processor.getPresetFolder();

    const auto base = findFolderBaseId (folder);
    // The last id of the folder: base 2000000 gives 2999999. For a missing folder, -1 / 1000000 is
    // 0, so the range runs from -1 to 999999, below the first preset id, and no preset matches.
    const auto top = (base / folderIdSpan) * folderIdSpan + (folderIdSpan - 1);

    auto foundId = 0;

    // Starts behind the three actions. The separator and the folder entries have no id and are not
    // counted, so index 3 is the first preset.
    for (int i = 3; i < presetBox.getNumItems(); ++i)
    {
        const auto id = presetBox.getItemId (i);

        // The id range tells apart presets of the same name in different folders.
        if (presetBox.getItemText (i) == name && base <= id && id <= top)
        {
            foundId = id;
            break;
        }
    }

    // No entry stands for the current settings, for instance because the file is gone, so they
    // count as changed.
    if (foundId == 0)
        processor.setChanged (1);

    const auto changed = processor.getChanged();
    // Both 1 and 2 leave the box without a selection, but updateChangedMarker puts up the star
    // only for 1.
    const auto idToSelect = (changed == 1 || changed == 2) ? 0 : foundId;

    // The last name found in the list is kept, so a preset that is missing from it does not
    // replace the text in the box.
    if (foundId != 0)
        displayedPresetName = name;

    presetBox.setTextWhenNothingSelected (displayedPresetName);
    presetBox.setTextWhenNoChoicesAvailable (displayedPresetName);
    presetBox.setSelectedId (idToSelect, juce::dontSendNotification);
}

void GenericEditor::updateChangedMarker()
{
    const auto changed = processor.getChanged();
    const auto shown = processor.getChangedShown();

    // Comparing the flag with the value last shown makes each branch run once per transition and
    // not on each timer call.
    if (changed == 1 && shown == 0)
    {
        changedMarker.setText ("*", juce::dontSendNotification);

        // Keep the name in view while no entry is selected.
        if (presetBox.getSelectedId() > 0)
        {
            // The name has to be read before the selection is cleared, since the box then shows
            // its placeholder instead.
            presetBox.setTextWhenNothingSelected (presetBox.getText());
            presetBox.setSelectedId (0, juce::dontSendNotification);
        }
    }
    else if (changed == 0 && shown == 1)
    {
        changedMarker.setText (" ", juce::dontSendNotification);
    }

    if (changed != shown)
        presetBox.spokenValueChanged();

    // Stored last, since the comparisons above need the old value.
    processor.setChangedShown (changed);
}

void GenericEditor::presetChosen()
{
    const auto id = presetBox.getSelectedId();

    if (id == 0)
        return;

    // The first folder's ids start at folderIdSpan, so a smaller id is one of the three actions.
    if (id >= folderIdSpan)
    {
        // The menu's ids lead back to files through the map that the last rebuild filled.
        if (const auto entry = presetFiles.find (id); entry != presetFiles.end())
            loadPreset (entry->second);
        return;
    }

    // An action: put the current preset back in the box first.
    refreshPresetDisplay();

    if (id == savePresetItemId)
    {
        openSaveDialog();
    }
    else if (id == reloadListItemId)
    {
        rebuildPresetList();
        refreshPresetDisplay();
    }
    else if (id == showFolderItemId)
    {
        library.ensurePresetFolders();
        library.getLibraryRoot().startAsProcess();
    }
}

void GenericEditor::openSaveDialog()
{
    library.ensurePresetFolders();

    // JUCE's dialogs on Linux do not add the filter's extension, so the suggestion carries it.
    const auto initialFile = library.getUserFolder().getChildFile (displayedPresetName + presetExtension);

    // Kept in a member because launchAsync returns at once and the chooser has to live until its
    // callback has run.
    saveChooser = std::make_unique<juce::FileChooser> ("Enter file name to save", initialFile, "*" + presetExtension);
    saveChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                              [this] (const juce::FileChooser& chooser) { savePresetToFile (chooser); });
}

void GenericEditor::savePresetToFile (const juce::FileChooser& chooser)
{
    const auto target = chooser.getResult();

    // An empty file means that the dialog was cancelled.
    if (target == juce::File())
        return;

    savePresetAs (target);
}

void GenericEditor::savePresetAs (const juce::File& target)
{
    const auto result = PresetFile::save (processor, target);

    // A failed save is told and leaves the marker as it is: the settings are not stored anywhere.
    if (result.failed())
        showMessage ("Could not save " + target.getFileName() + ": " + result.getErrorMessage());
    else
    {
        messageLine.setVisible (false);
        // Has to be cleared before the refresh below, which would otherwise leave the saved preset
        // unselected.
        processor.setChanged (0);
    }

    // The new file needs an entry and an id before the refresh can find it.
    rebuildPresetList();
    refreshPresetDisplay();
}

void GenericEditor::loadPreset (const juce::File& presetFile)
{
    const auto result = PresetFile::load (processor, presetFile);

    if (result.failed())
        showMessage ("Could not load " + presetFile.getFileName() + ": " + result.getErrorMessage());
    else
        messageLine.setVisible (false);

    // Needed after a failure too: the user's choice has already changed the box, and this puts
    // back the preset the processor reports.
    refreshPresetDisplay();
}

void GenericEditor::showMessage (const juce::String& text)
{
    messageLine.setText (text, juce::dontSendNotification);
    // The message stays over the preset field until a later save or load succeeds and hides it.
    messageLine.setVisible (true);
}
