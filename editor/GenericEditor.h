#pragma once

#include "../processor/AfxProcessor.h"
#include "../presets/PresetLibrary.h"
#include "AccessibleControls.h"
#include "BlendPadControl.h"
#include "ParameterSlider.h"
#include "ScaledPicture.h"
#include "lookandfeel/AfxLookAndFeel.h"
#include "lookandfeel/InvisibleSliderLookAndFeel.h"
#include "lookandfeel/MonoLookAndFeel.h"
#include "lookandfeel/PresetLookAndFeel.h"
#include "lookandfeel/SliderLookAndFeelL.h"
#include "lookandfeel/SliderLookAndFeelM.h"
#include "lookandfeel/SliderLookAndFeelS.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

/** The plug-in window: a background picture with film-strip knobs, the four algorithm menus, the
    X/Y blend pad with its two value boxes, the bypass, mono and mix-lock switches, the preset box
    and SAVE. Every position is laid out for 600 × 775 and scaled with the window width; the window
    keeps that aspect ratio between 400 × 516 and 600 × 775.

    Every control carries its caption as its title and a line of help for screen readers, and can
    be reached with Tab and Shift-Tab in reading order (in the standalone application from the
    first key, since the editor takes the focus whenever its window gets it). While the keyboard is in use the control
    that has the focus is outlined; a mouse press hides the outline again.
*/
class GenericEditor : public juce::AudioProcessorEditor,
                      private juce::Timer,
                      private juce::FocusChangeListener
{
public:
    GenericEditor (AfxProcessor& processor, juce::AudioProcessorValueTreeState& parameterState);
    ~GenericEditor() override;

    static constexpr int referenceWidth = 600;
    static constexpr int referenceHeight = 775;
    static constexpr int minimumWidth = 400;
    static constexpr int minimumHeight = 516;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** The window's title, as screen readers announce it. */
    static constexpr const char* title = "Quorvelle Free";

    /** True while the keyboard is in use: the focused control is outlined. */
    bool isShowingKeyboardFocus() const noexcept { return keyboardInUse; }

    /** The editor's child that holds the keyboard focus (or a component inside it), if any. */
    juce::Component* getFocusedControl() const;

    /** The 40 ms step: shows or clears the changed marker. */
    void timerCallback() override;

    /** Handle position from the pad value boxes. */
    void syncHandleFromParameters();

    //==============================================================================
    // Presets

    /** Styles the preset box and refills its menu: three actions, then one sub-menu per folder. */
    void rebuildPresetList();

    /** Shows the current preset in the preset box and selects its entry while it is unchanged. */
    void refreshPresetDisplay();

    /** The base menu id of a folder's presets, or -1 for a folder that is not in the menu. */
    int findFolderBaseId (const juce::String& folderName) const;

    /** The timer's preset step: "*" once a parameter changed, " " after a save or load. */
    void updateChangedMarker();

    /** SAVE: asks for a file in the "User" folder, named after the current preset. */
    void openSaveDialog();

    /** The save dialog's completion; a cancelled dialog changes nothing. */
    void savePresetToFile (const juce::FileChooser& chooser);

    /** Saves the current settings as `target` and makes it the current preset. */
    void savePresetAs (const juce::File& target);

    /** Makes a preset file the current settings (choosing it in the preset box). */
    void loadPreset (const juce::File& presetFile);

    /** Menu ids of the three entries above the presets. */
    enum PresetMenuAction { savePresetItemId = 1, reloadListItemId = 2, showFolderItemId = 3 };

    static constexpr int folderIdSpan = 1000000;

    //==============================================================================
    // Pad geometry, for tests

    juce::Rectangle<float> getPadBounds() const noexcept { return { padX, padY, padWidth, padHeight }; }
    juce::Rectangle<int> getPadArea() const noexcept     { return padArea; }
    juce::Point<float> getHandle() const noexcept        { return { handleX, handleY }; }
    juce::Line<float> getHorizontalLine() const noexcept { return horizontalLine; }
    juce::Line<float> getVerticalLine() const noexcept   { return verticalLine; }

private:
    /** One component and its bounds at the reference size. */
    struct Placement
    {
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };

    std::vector<Placement> referenceLayout();
    juce::Rectangle<int> scaled (juce::Rectangle<int> reference) const noexcept;
    void updateGeometry();
    void updatePadArea() noexcept;
    void endPadGesture();

    void addControls();
    void setUpKnob (ParameterSlider& knob, const char* parameterId, juce::LookAndFeel& knobLookAndFeel,
                    std::unique_ptr<juce::SliderParameterAttachment>& attachment);
    void setUpPadValueBox (ParameterSlider& box, const char* parameterId,
                           std::unique_ptr<juce::SliderParameterAttachment>& attachment);
    void attach (ParameterSlider& slider, const char* parameterId,
                 std::unique_ptr<juce::SliderParameterAttachment>& attachment);
    void setUpToggle (juce::ToggleButton& button, const char* parameterId,
                      std::unique_ptr<juce::ButtonParameterAttachment>& attachment);
    void describeControls();
    void setKeyboardInUse (bool inUse);
    void globalFocusChanged (juce::Component*) override;
    static bool controlUsesKey (juce::Component& control, const juce::KeyPress& key);
    juce::String presetSpokenValue() const;
    bool isStandalone() const noexcept;
    void presetChosen();
    void showMessage (const juce::String& text);

    //==============================================================================
    // Look-and-feels first, so that they outlive every component that points to them.
    AfxLookAndFeel afxLookAndFeel;
    PresetLookAndFeel presetLookAndFeel;
    MonoLookAndFeel monoLookAndFeel;
    SliderLookAndFeelS sliderLookAndFeelS;
    SliderLookAndFeelM sliderLookAndFeelM;
    SliderLookAndFeelL sliderLookAndFeelL;
    InvisibleSliderLookAndFeel invisibleSliderLookAndFeel;

    Picture backgroundImage { "BG_png" }, bypassBackgroundImage { "BG_OFF_png" };
    ScaledPicture scaledBackground; // the one of the two shown, at the window's size and scale

    AfxProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;

    float scale = 1.0f;
    int textBoxWidth = 60, textBoxHeight = 20;

    // Components, each followed by its attachment so that the attachment goes first.
    AccessibleToggle bypassButton;
    std::unique_ptr<juce::ButtonParameterAttachment> bypassAttachment;
    AccessibleToggle monoButton;
    AccessibleImageButton logoButton { juce::AccessibilityRole::image }; // a click does nothing
    juce::Label versionLabel;
    ParameterSlider mixKnob;
    std::unique_ptr<juce::SliderParameterAttachment> mixAttachment;
    ParameterSlider dkKnob;
    std::unique_ptr<juce::SliderParameterAttachment> dkAttachment;
    ParameterSlider srrKnob;
    std::unique_ptr<juce::SliderParameterAttachment> srrAttachment;
    AccessibleToggle mixLockButton;
    std::unique_ptr<juce::ButtonParameterAttachment> mixLockAttachment;
    AccessibleComboBox algorithmBoxes[4];
    std::unique_ptr<juce::ComboBoxParameterAttachment> algorithmAttachments[4];
    ParameterSlider blendXBox;
    std::unique_ptr<juce::SliderParameterAttachment> blendXAttachment;
    ParameterSlider blendYBox;
    std::unique_ptr<juce::SliderParameterAttachment> blendYAttachment;
    ParameterSlider hpfKnob;
    std::unique_ptr<juce::SliderParameterAttachment> hpfAttachment;
    ParameterSlider volKnob;
    std::unique_ptr<juce::SliderParameterAttachment> volAttachment;
    ParameterSlider lpfKnob;
    std::unique_ptr<juce::SliderParameterAttachment> lpfAttachment;
    AccessibleImageButton saveButton { juce::AccessibilityRole::button };
    BlendPadControl blendPad { blendXBox, blendYBox };

    // Preset library state
    PresetLibrary library;
    AccessibleComboBox presetBox;
    juce::Label changedMarker;
    /** One line that tells about a save or load that failed; a click hides it. */
    struct MessageLine : juce::Label
    {
        void mouseUp (const juce::MouseEvent&) override { setVisible (false); }
    };

    MessageLine messageLine;
    juce::String displayedPresetName;

    struct FolderGroup
    {
        int baseId;
        juce::String folderName;
    };

    std::vector<FolderGroup> folderGroups;
    std::map<int, juce::File> presetFiles; ///< menu id -> preset file
    std::unique_ptr<juce::FileChooser> saveChooser;

    // Pad geometry in pixels of the current size.
    float padX = 0.0f, padY = 0.0f, padWidth = 0.0f, padHeight = 0.0f, padMargin = 0.0f;
    juce::Rectangle<int> padArea;
    float handleX = 0.0f, handleY = 0.0f;
    juce::Line<float> horizontalLine, verticalLine;
    bool padGestureActive = false; ///< a pad drag is one gesture for X and one for Y

    /** Hides the focus outline at a mouse press anywhere in the editor. */
    struct MousePressWatcher : juce::MouseListener
    {
        explicit MousePressWatcher (GenericEditor& e) : editor (e) {}
        void mouseDown (const juce::MouseEvent&) override { editor.setKeyboardInUse (false); }
        GenericEditor& editor;
    };

    /** Shows the focus outline once a control is worked with a key it uses. It hears a key before
        the control does and leaves it to the control.
    */
    struct KeyWatcher : juce::KeyListener
    {
        explicit KeyWatcher (GenericEditor& e) : editor (e) {}

        bool keyPressed (const juce::KeyPress& key, juce::Component* control) override
        {
            if (control != nullptr && controlUsesKey (*control, key))
                editor.setKeyboardInUse (true);
            return false;
        }

        GenericEditor& editor;
    };

    MousePressWatcher mousePressWatcher { *this };
    KeyWatcher keyWatcher { *this };
    bool keyboardInUse = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GenericEditor)
};
