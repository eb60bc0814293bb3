#pragma once

#include "../processor/AfxProcessor.h"
#include "../presets/PresetLibrary.h"
#include "ParameterSlider.h"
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
*/
class GenericEditor : public juce::AudioProcessorEditor,
                      private juce::Timer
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

    juce::Image backgroundImage, bypassBackgroundImage;

    AfxProcessor& processor;
    juce::AudioProcessorValueTreeState& parameters;

    float scale = 1.0f;
    int textBoxWidth = 60, textBoxHeight = 20;

    // Components, each followed by its attachment so that the attachment goes first.
    juce::ToggleButton bypassButton;
    std::unique_ptr<juce::ButtonParameterAttachment> bypassAttachment;
    juce::ToggleButton monoButton;
    juce::ImageButton logoButton;
    juce::Label versionLabel;
    ParameterSlider mixKnob;
    std::unique_ptr<juce::SliderParameterAttachment> mixAttachment;
    ParameterSlider dkKnob;
    std::unique_ptr<juce::SliderParameterAttachment> dkAttachment;
    ParameterSlider srrKnob;
    std::unique_ptr<juce::SliderParameterAttachment> srrAttachment;
    juce::ToggleButton mixLockButton;
    std::unique_ptr<juce::ButtonParameterAttachment> mixLockAttachment;
    juce::ComboBox algorithmBoxes[4];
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
    juce::ImageButton saveButton;

    // Preset library state
    PresetLibrary library;
    juce::ComboBox presetBox;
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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GenericEditor)
};
