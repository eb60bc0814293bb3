// The editor as screen readers and the keyboard meet it, in a real window (on Linux on a private
// Xvfb display; the Windows build runs the tree test under Wine): the whole accessibility tree
// through JUCE's own interface, Tab order and keys through the window's key input, and the
// accessibility actions, with what the host hears counted.

#include "OnScreenEditor.h"

#if JUCE_LINUX
 #include "XvfbServer.h"
#endif

#if JUCE_WINDOWS
 // Not <uiautomation.h>: MinGW's UI Automation API header is not valid C++.
 #include <uiautomationcore.h>
 #include <uiautomationclient.h>
#endif

#include <gtest/gtest.h>

#include <iostream>

using OnScreen::HostLog;
using OnScreen::OnScreenEditor;

namespace
{
    // Has to run before an OnScreenEditor is built, because the editor's window needs a display to
    // open on. On Linux this brings up the private server; elsewhere the desktop is taken as
    // present.
    bool haveDisplay()
    {
       #if JUCE_LINUX
        return useOwnXvfb();
       #else
        return true;
       #endif
    }

    // Short names for the expected table and the printed tree. Roles without a case of their own
    // all read "other", so the comparison cannot tell two of those apart.
    const char* roleName (juce::AccessibilityRole role)
    {
        using Role = juce::AccessibilityRole;
        switch (role)
        {
            case Role::button:       return "button";
            case Role::toggleButton: return "toggle";
            case Role::comboBox:     return "combo box";
            case Role::image:        return "image";
            case Role::slider:       return "slider";
            case Role::label:        return "label";
            case Role::staticText:   return "text";
            case Role::group:        return "group";
            case Role::window:       return "window";
            case Role::ignored:      return "ignored";
            case Role::unspecified:  return "unspecified";
            default:                 return "other";
        }
    }

    /** One element of the tree as a screen reader meets it. */
    struct Element
    {
        juce::String role, title, value, help;

        // An exact match on all four texts, which lets EXPECT_EQ compare whole trees as vectors.
        bool operator== (const Element& other) const
        {
            return role == other.role && title == other.title && value == other.value && help == other.help;
        }
    };

    // Used by print, and by GoogleTest to show the elements when a comparison fails. It has to
    // stay in Element's namespace, where argument-dependent lookup finds it.
    std::ostream& operator<< (std::ostream& os, const Element& e)
    {
        return os << e.role << " | " << e.title << " | " << e.value << " | " << e.help;
    }

    // An element without a value interface gets an empty value, so in the tables "" stands both
    // for no value and for an empty one.
    Element describe (const juce::AccessibilityHandler& handler)
    {
        const auto* value = handler.getValueInterface();
        return { roleName (handler.getRole()), handler.getTitle(),
                 value != nullptr ? value->getCurrentValueAsString() : juce::String(), handler.getHelp() };
    }

    /** The editor's element and below it every element inside, in the screen reader's order. */
    std::vector<Element> walk (juce::AccessibilityHandler& root)
    {
        // Depth first, parent before children: the root is the first entry, and each child's whole
        // subtree comes before the next child. The texts are copied, so a list taken earlier keeps
        // its old values when the controls change.
        std::vector<Element> elements { describe (root) };

        for (auto* child : root.getChildren())
            for (auto& element : walk (*child))
                elements.push_back (element);

        return elements;
    }

    void print (const char* heading, const std::vector<Element>& elements)
    {
        std::cout << heading << "\n";
        for (const auto& e : elements)
            std::cout << "  " << e << "\n";
    }

   #if JUCE_WINDOWS
    /** A text property of the element that Windows' UI Automation hands a screen reader. */
    juce::String automationText (const juce::AccessibilityHandler& handler, PROPERTYID property)
    {
        // JUCE's native element is a COM object whose first interface is IRawElementProviderSimple.
        auto* element = reinterpret_cast<IUnknown*> (handler.getNativeImplementation());
        IRawElementProviderSimple* provider = nullptr;

        // A successful QueryInterface adds a reference, which the Release below gives back. On
        // this early return there is none to give back.
        if (element == nullptr || FAILED (element->QueryInterface (__uuidof (IRawElementProviderSimple), (void**) &provider)))
            return "(no provider)";

        VARIANT value;
        // VariantClear needs a variant that has been initialised, also when GetPropertyValue fails
        // and leaves it empty.
        VariantInit (&value);
        juce::String text;

        // Just string properties are taken; a failed call or another type leaves the text empty.
        // The text is copied into the juce::String before VariantClear frees the BSTR.
        if (SUCCEEDED (provider->GetPropertyValue (property, &value)) && value.vt == VT_BSTR)
            text = juce::String (value.bstrVal);

        VariantClear (&value);
        provider->Release();
        return text;
    }

    /** Each control's name and help as UI Automation gives them: its caption and its help line. */
    void expectAutomationNamesAreTitles (const juce::AccessibilityHandler& handler)
    {
        // Compares what Windows hands out with JUCE's own title and help, then goes down through
        // the children, so one call on the root covers the whole tree.
        EXPECT_EQ (automationText (handler, UIA_NamePropertyId), handler.getTitle());
        EXPECT_EQ (automationText (handler, UIA_HelpTextPropertyId), handler.getHelp());

        for (auto* child : handler.getChildren())
            expectAutomationNamesAreTitles (*child);
    }
   #endif

    // Looks at the editor's direct children and gives the first whose title matches exactly, so
    // "X" does not find "X/Y blend". Returns null when there is none.
    juce::Component* findByTitle (juce::Component& editor, const juce::String& title)
    {
        for (auto* child : editor.getChildren())
            if (child->getTitle() == title)
                return child;
        return nullptr;
    }

    // The focus is asked of JUCE as a whole and not of one editor; with nothing focused the
    // placeholder text makes the mismatch readable.
    juce::String focusedTitle()
    {
        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        return focused != nullptr ? focused->getTitle() : "(nothing)";
    }

    // The text with its unit, such as "3.00 dB", where OnScreenEditor's parameter gives the
    // number. The id must be that of an existing parameter, as the result is used without a check.
    juce::String parameterText (AfxProcessor& processor, const char* id)
    {
        return processor.getParameterState().getParameter (id)->getCurrentValueAsText();
    }
}

//==============================================================================
TEST (EditorAccessibility, TreeNamesEveryControlWithItsRoleValueAndHelp)
{
    ASSERT_TRUE (haveDisplay()) << "no display";
    OnScreenEditor e;
    // JUCE makes accessibility handlers for components inside a native window, so without a peer
    // there would be no root to walk.
    ASSERT_NE (e.peer, nullptr);
    auto* root = e.editor->getAccessibilityHandler();
    ASSERT_NE (root, nullptr);

    // Rows stand in the order of the walk, so a control that moves in the reading order fails the
    // test too. Role, title and help are shared by both comparisons; the value is the one text
    // that may differ between them.
    struct Row
    {
        const char* role;
        const char* title;
        const char* atDefaults;
        const char* afterChanges;
        const char* help;
    };

    // The standalone application adds MONO after BYPASS; in a host it is not there.
    const Row expected[] = {
        { "group",     "Quorvelle Free", "", "",                      "Reverb and space-texture effect" },
        { "toggle",    "BYPASS",      "Off",            "On",               "Fades the effect out, leaving the dry signal" },
        { "image",     "Brellmark",   "",               "",                 "The maker's logo" },
        { "slider",    "X-MIX",       "50.0",           "50.0",             "Mix of the dry signal and the effect" },
        { "toggle",    "MIX LOCK",    "Off",            "On",               "Keeps X-MIX where it is when a preset loads" },
        { "slider",    "DECAY",       "50.0",           "80.0",             "Length of the reverb tails" },
        { "slider",    "WARP",        "100.0",          "100.0",            "Rate the algorithms run at; 100 is the full rate, lower values warp the sound" },
        { "combo box", "Algorithm A", "SKYNET1",        "SILENCE",          "Algorithm of slot A, blended in at the pad's top left corner" },
        { "combo box", "Algorithm B", "SKYNET2",        "SKYNET2",          "Algorithm of slot B, blended in at the pad's top right corner" },
        { "slider",    "X",           "50.0",           "25.0",             "Blend pad position from left, 0, to right, 100" },
        { "slider",    "X/Y blend",   "X 50.0, Y 50.0", "X 25.0, Y 50.0",   "Blends the four algorithms; the arrow keys move X and Y" },
        { "slider",    "Y",           "50.0",           "50.0",             "Blend pad position from bottom, 0, to top, 100" },
        { "combo box", "Algorithm D", "CLEAN CRUSH",    "CLEAN CRUSH",      "Algorithm of slot D, blended in at the pad's bottom left corner" },
        { "combo box", "Algorithm C", "SHIMDOWN",       "SHIMDOWN",         "Algorithm of slot C, blended in at the pad's bottom right corner" },
        { "slider",    "HPF",         "20.0 Hz",        "20.0 Hz",          "High-pass filter on the effect; 20 Hz lets everything through" },
        { "slider",    "LEVEL",       "3.00 dB",        "12.04 dB",         "Level of the effect" },
        { "slider",    "LPF",         "20.00 kHz",      "999.9 Hz",         "Low-pass filter on the effect; 20 kHz lets everything through" },
        { "combo box", "PRESET",      "Default",        "Default, changed", "The current preset; choose another to load it" },
        { "button",    "SAVE",        "",               "",                 "Saves the current settings as a preset" },
    };

    // Picks one of the two value columns and builds the list that walk should return.
    const auto table = [&] (bool afterChanges)
    {
        std::vector<Element> elements;
        for (const auto& row : expected)
            elements.push_back ({ row.role, row.title, afterChanges ? row.afterChanges : row.atDefaults, row.help });
        return elements;
    };

    const auto atDefaults = walk (*root);
    print ("Accessibility tree at defaults (role | title | value | help):", atDefaults);
    // Whole lists are compared, so an extra, absent or misplaced element fails as surely as a
    // wrong text.
    EXPECT_EQ (atDefaults, table (false));

    // Values are in the parameters' own units, not 0 to 1. The level is a gain, so 4 reads 20 *
    // log10 (4) = 12.04 dB, and 999.9 is low enough for the filter text to change from kHz to Hz.
    // Moving blendx shows in two rows, X and X/Y blend.
    e.setParameter ("bp", 1.0f);
    e.setParameter ("mixlock", 1.0f);
    e.setParameter ("dk", 80.0f);
    e.setParameter ("algoa", 11.0f);
    e.setParameter ("blendx", 25.0f);
    e.setParameter ("vol", 4.0f);
    e.setParameter ("lpf", 999.9f);
    e.settle (100); // the attachments pass host changes on asynchronously
    // Called by hand after the attachments have run, so the second walk does not depend on when
    // the timer would next fire.
    e.editor->timerCallback();

    const auto afterChanges = walk (*root);
    print ("Accessibility tree after changes:", afterChanges);
    EXPECT_EQ (afterChanges, table (true));

    // Nothing decorative is in the tree: not the version label, not the changed marker, not the
    // knobs' value boxes (each slider reads out its own value).
    for (auto* child : e.editor->getChildren())
    {
        // Hidden labels are passed over. For a visible one a null handler is the proof that screen
        // readers do not meet it.
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->isVisible())
        {
            EXPECT_EQ (label->getAccessibilityHandler(), nullptr) << label->getText();
        }
    }

   #if JUCE_WINDOWS
    expectAutomationNamesAreTitles (*root);
   #endif

    EXPECT_EQ (e.editor->getTitle(), "Quorvelle Free");
    EXPECT_TRUE (e.editor->getWantsKeyboardFocus());
    // As a focus container the editor keeps Tab among its own controls, which the keyboard tests
    // below rely on.
    EXPECT_TRUE (e.editor->isKeyboardFocusContainer());
}

//==============================================================================
TEST (EditorKeyboard, TabAndShiftTabVisitTheControlsInReadingOrder)
{
    ASSERT_TRUE (haveDisplay()) << "no display";
    OnScreenEditor e;
    ASSERT_NE (e.peer, nullptr);

    // The host gives the window the focus; the editor takes it itself, outlining nothing.
    e.focusWindow();
    // The argument false asks about the editor alone; with true, a focused child would count as
    // well.
    ASSERT_TRUE (e.editor->hasKeyboardFocus (false));
    EXPECT_FALSE (e.editor->isShowingKeyboardFocus());

    // The order of the accessibility table without its two elements that take no focus, the
    // editor's group and the logo, which leaves 17 stops.
    const juce::StringArray readingOrder { "BYPASS", "X-MIX", "MIX LOCK", "DECAY", "WARP", "Algorithm A",
                                           "Algorithm B", "X", "X/Y blend", "Y", "Algorithm D", "Algorithm C",
                                           "HPF", "LEVEL", "LPF", "PRESET", "SAVE" };
    const juce::KeyPress tab (juce::KeyPress::tabKey);
    const juce::KeyPress shiftTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);

    juce::StringArray visited;
    // One press more than there are controls: the first goes from the editor to BYPASS, the 18th
    // from SAVE back to BYPASS.
    for (int i = 0; i < readingOrder.size() + 1; ++i)
    {
        EXPECT_TRUE (e.press (tab));
        visited.add (focusedTitle());
    }
    std::cout << "Tab order: " << visited.joinIntoString (", ") << "\n";

    auto wrapped = readingOrder;
    wrapped.add (readingOrder[0]); // after SAVE, round to the start
    EXPECT_EQ (visited, wrapped);
    EXPECT_TRUE (e.editor->isShowingKeyboardFocus());

    juce::StringArray backwards;
    // Starts on BYPASS, where the forward round ended, and 17 presses lead back to it.
    for (int i = 0; i < readingOrder.size(); ++i)
    {
        EXPECT_TRUE (e.press (shiftTab));
        backwards.add (focusedTitle());
    }
    // The loop runs i from 16 to 0 and takes the entry before i, giving PRESET, LPF and so on to
    // BYPASS, then SAVE from the wrap at i = 0. Moving that last entry to the front gives SAVE,
    // PRESET, ..., BYPASS.
    juce::StringArray reversed;
    for (int i = readingOrder.size(); --i >= 0;)
        reversed.add (readingOrder[(i + readingOrder.size() - 1) % readingOrder.size()]);
    reversed.move (reversed.size() - 1, 0); // from BYPASS, Shift-Tab goes to SAVE first
    EXPECT_EQ (backwards, reversed);

    // A mouse press on the background hides the outline and gives the editor the focus; from
    // there Shift-Tab enters at the last control.
    e.click ({ 300.0f, 25.0f });
    // The point clicked, 300 across and 25 down, has to stay clear of the controls; one placed
    // there would take the press and perhaps the focus.
    EXPECT_FALSE (e.editor->isShowingKeyboardFocus());
    EXPECT_TRUE (e.editor->hasKeyboardFocus (false));
    EXPECT_TRUE (e.press (shiftTab));
    EXPECT_EQ (focusedTitle(), "SAVE");
    EXPECT_TRUE (e.editor->isShowingKeyboardFocus());
}

TEST (EditorKeyboard, KeysMoveTheFocusedControlOneHostGestureAPress)
{
    ASSERT_TRUE (haveDisplay()) << "no display";
    OnScreenEditor e;
    ASSERT_NE (e.peer, nullptr);
    HostLog host (e.processor);
    e.focusWindow();

    using K = juce::KeyPress;
    // One key press and its result. An empty heard text means that the press must leave the host
    // without any message, as when the value already stands at its limit.
    struct Case
    {
        const char* control;
        int key;
        const char* id;
        const char* text;  ///< the parameter's text afterwards
        const char* heard; ///< what the host hears
    };

    // In order: each row starts where the one before left off.
    const Case cases[] = {
        { "DECAY",     K::upKey,        "dk",     "50.1",      "dk begin, dk change, dk end" },
        { "DECAY",     K::rightKey,     "dk",     "50.2",      "dk begin, dk change, dk end" },
        { "DECAY",     K::downKey,      "dk",     "50.1",      "dk begin, dk change, dk end" },
        { "DECAY",     K::pageUpKey,    "dk",     "60.1",      "dk begin, dk change, dk end" },
        { "DECAY",     K::endKey,       "dk",     "100.0",     "dk begin, dk change, dk end" },
        { "DECAY",     K::upKey,        "dk",     "100.0",     "" },
        { "DECAY",     K::homeKey,      "dk",     "0.0",       "dk begin, dk change, dk end" },
        { "DECAY",     K::pageDownKey,  "dk",     "0.0",       "" },
        { "DECAY",     K::deleteKey,    "dk",     "50.0",      "dk begin, dk change, dk end" },
        { "LEVEL",     K::upKey,        "vol",    "3.01 dB",   "vol begin, vol change, vol end" },
        { "LEVEL",     K::homeKey,      "vol",    "-12.04 dB", "vol begin, vol change, vol end" },
        { "LEVEL",     K::upKey,        "vol",    "-12.01 dB", "vol begin, vol change, vol end" },
        { "LEVEL",     K::backspaceKey, "vol",    "3.00 dB",   "vol begin, vol change, vol end" },
        { "LPF",       K::downKey,      "lpf",    "19.99 kHz", "lpf begin, lpf change, lpf end" },
        { "LPF",       K::homeKey,      "lpf",    "20.0 Hz",   "lpf begin, lpf change, lpf end" },
        { "LPF",       K::upKey,        "lpf",    "20.1 Hz",   "lpf begin, lpf change, lpf end" },
        { "HPF",       K::pageUpKey,    "hpf",    "20.9 Hz",   "hpf begin, hpf change, hpf end" },
        { "X",         K::rightKey,     "blendx", "50.1",      "blendx begin, blendx change, blendx end" },
        { "Y",         K::endKey,       "blendy", "100.0",     "blendy begin, blendy change, blendy end" },
        { "X/Y blend", K::downKey,      "blendy", "99.0",      "blendy begin, blendy change, blendy end" },
        { "X/Y blend", K::leftKey,      "blendx", "49.1",      "blendx begin, blendx change, blendx end" },
        { "X/Y blend", K::rightKey,     "blendx", "50.1",      "blendx begin, blendx change, blendx end" },
        { "X/Y blend", K::upKey,        "blendy", "100.0",     "blendy begin, blendy change, blendy end" },
    };

    // The rows share one editor, so their order matters. DECAY goes 50.0, 50.1, 50.2, 50.1, then
    // up by 10 to 60.1. The pad starts from the 50.1 that the X row left and moves by 1.0 an
    // arrow, ten times the X slider's step. Inserting or moving a row changes the texts expected
    // after it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.control) + " key " + juce::String (c.key) + " to " + c.text);
        auto* control = findByTitle (*e.editor, c.control);
        ASSERT_NE (control, nullptr);
        e.focusOn (*control);
        // Empties the log after the focus has moved, so that the check below sees what the key
        // alone caused.
        host.take();

        // A key counts as used even where the value cannot move: Up on DECAY at 100.0 still
        // returns true, so it does not go on to the host.
        EXPECT_TRUE (e.press (K (c.key)));
        EXPECT_EQ (parameterText (e.processor, c.id), c.text);
        EXPECT_EQ (host.take(), c.heard);
    }

    // Keys the controls do not use reach the host: letters, Space on a knob, modified arrows.
    e.focusOn (*findByTitle (*e.editor, "DECAY"));
    // A false result means that nothing in the editor used the key.
    EXPECT_FALSE (e.press (K ('a', {}, 'a')));
    EXPECT_FALSE (e.press (K (K::spaceKey)));
    EXPECT_FALSE (e.press (K (K::upKey, juce::ModifierKeys::commandModifier, 0)));
    e.focusOn (*findByTitle (*e.editor, "X/Y blend"));
    // Home works on a single slider, but the pad has two axes and takes the arrows alone from the
    // keys tried here.
    EXPECT_FALSE (e.press (K (K::homeKey)));
    EXPECT_EQ (host.take(), "");

    // With the editor itself focused, nothing in it takes the space bar: the host's transport does.
    e.focusOn (*e.editor);
    EXPECT_FALSE (e.press (K (K::spaceKey)));
    EXPECT_FALSE (e.press (K (K::returnKey)));
    EXPECT_EQ (host.take(), "");
}

TEST (EditorKeyboard, SpaceAndEnterWorkTheSwitchesAndOpenTheMenus)
{
    ASSERT_TRUE (haveDisplay()) << "no display";
    OnScreenEditor e;
    ASSERT_NE (e.peer, nullptr);
    HostLog host (e.processor);
    e.focusWindow();

    const std::pair<const char*, const char*> switches[] = { { "BYPASS", "bp" }, { "MIX LOCK", "mixlock" } };
    // Both switches start off. Space turns each on and Enter turns it off again, so the two keys
    // are shown to do the same and the switch ends as it began.
    for (const auto& [title, id] : switches)
    {
        SCOPED_TRACE (title);
        auto* control = findByTitle (*e.editor, title);
        e.focusOn (*control);
        // Drops what was heard before the press; the later take then holds one gesture.
        host.take();

        EXPECT_TRUE (e.press (juce::KeyPress (juce::KeyPress::spaceKey)));
        e.settle (50); // a click is delivered asynchronously
        EXPECT_EQ (e.parameter (id), 1.0f);
        EXPECT_EQ (host.take(), juce::String (id) + " begin, " + id + " change, " + id + " end");

        // Focus is set again so that the Enter check does not depend on where the click left it.
        e.focusOn (*control);
        EXPECT_TRUE (e.press (juce::KeyPress (juce::KeyPress::returnKey)));
        e.settle (50);
        EXPECT_EQ (e.parameter (id), 0.0f);
        EXPECT_EQ (host.take(), juce::String (id) + " begin, " + id + " change, " + id + " end");
    }

    for (const auto* title : { "Algorithm A", "PRESET" })
    {
        for (const auto key : { juce::KeyPress::spaceKey, juce::KeyPress::returnKey })
        {
            SCOPED_TRACE (juce::String (title) + " key " + juce::String (key));
            // The cast gives null both for a title not found and for a control that is no
            // ComboBox, so the one assertion covers both.
            auto* box = dynamic_cast<juce::ComboBox*> (findByTitle (*e.editor, title));
            ASSERT_NE (box, nullptr);
            e.focusOn (*box);

            EXPECT_TRUE (e.press (juce::KeyPress (key)));
            e.settle (100);
            EXPECT_TRUE (box->isPopupActive());
            // The menu has to be closed, and the closing worked off by the message loop, before
            // the next key is tried; otherwise the next check could meet the old menu.
            box->hidePopup();
            e.settle (100);
        }
    }

    // Arrows on an algorithm menu step through the algorithms, one gesture each.
    auto* menu = dynamic_cast<juce::ComboBox*> (findByTitle (*e.editor, "Algorithm B"));
    e.focusOn (*menu);
    host.take();
    EXPECT_TRUE (e.press (juce::KeyPress (juce::KeyPress::downKey)));
    // SKYNET2 is the default of slot B and SHIMUP1 the entry after it. The parameter changes at
    // once, with no wait for the message loop.
    EXPECT_EQ (parameterText (e.processor, "algob"), "SHIMUP1");
    EXPECT_EQ (host.take(), "algob begin, algob change, algob end");
}

//==============================================================================
TEST (EditorAccessibility, ScreenReaderActionsDoWhatAPersonWould)
{
    ASSERT_TRUE (haveDisplay()) << "no display";
    OnScreenEditor e;
    ASSERT_NE (e.peer, nullptr);
    HostLog host (e.processor);
    e.focusWindow();

    // Gives null for an unknown title and for a control without a handler, so the first use of
    // DECAY asserts on it.
    const auto handlerOf = [&] (const char* title)
    {
        auto* component = findByTitle (*e.editor, title);
        return component != nullptr ? component->getAccessibilityHandler() : nullptr;
    };

    // A value set through the value interface goes through the parameter as one gesture.
    auto* decay = handlerOf ("DECAY");
    ASSERT_NE (decay, nullptr);
    ASSERT_NE (decay->getValueInterface(), nullptr);
    // The value interface takes the parameter's own units, so 70.0 means 70 and not a share of the
    // range.
    decay->getValueInterface()->setValue (70.0);
    EXPECT_FLOAT_EQ (e.parameter ("dk"), 70.0f);
    EXPECT_EQ (host.take(), "dk begin, dk change, dk end");
    EXPECT_EQ (decay->getValueInterface()->getCurrentValueAsString(), "70.0");

    decay->getValueInterface()->setValue (70.0);
    EXPECT_EQ (host.take(), "") << "the same value again tells the host nothing";

    // Text goes through the parameter's parser, which accepts "-6 dB" and gives it back in its own
    // form, "-6.00 dB".
    handlerOf ("LEVEL")->getValueInterface()->setValueAsString ("-6 dB");
    EXPECT_EQ (parameterText (e.processor, "vol"), "-6.00 dB");
    EXPECT_EQ (host.take(), "vol begin, vol change, vol end");

    // The pad's value is a text of two numbers, "X 50.0, Y 50.0", which a single number could not
    // set. The X and Y sliders beside it carry the values one by one.
    EXPECT_TRUE (handlerOf ("X/Y blend")->getValueInterface()->isReadOnly());

    // Toggle and press on a switch click it, one gesture each.
    auto* mixLock = handlerOf ("MIX LOCK");
    // invoke returns false when the handler does not offer the action, so this also checks that
    // the switch has it.
    ASSERT_TRUE (mixLock->getActions().invoke (juce::AccessibilityActionType::toggle));
    e.settle (50);
    EXPECT_EQ (e.parameter ("mixlock"), 1.0f);
    EXPECT_TRUE (mixLock->getCurrentState().isChecked());
    // Press flips the switch as toggle does, from on back to off.
    ASSERT_TRUE (mixLock->getActions().invoke (juce::AccessibilityActionType::press));
    e.settle (50);
    EXPECT_EQ (e.parameter ("mixlock"), 0.0f);
    // The log was not emptied between the two actions, so both gestures appear in it, in order.
    EXPECT_EQ (host.take(), "mixlock begin, mixlock change, mixlock end, mixlock begin, mixlock change, mixlock end");

    // The menus' show-menu action opens them (on the element the screen reader has moved to).
    for (const auto* title : { "Algorithm C", "PRESET" })
    {
        auto* box = dynamic_cast<juce::ComboBox*> (findByTitle (*e.editor, title));
        // This is the accessibility focus, set through the handler, and not the test's focusOn.
        box->getAccessibilityHandler()->grabFocus();
        ASSERT_TRUE (box->getAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::showMenu)) << title;
        e.settle (100);
        EXPECT_TRUE (box->isPopupActive()) << title;
        // Closing here also matters for the count of desktop windows taken after the loop, since
        // an open menu is a window of its own.
        box->hidePopup();
        e.settle (100);
    }

    // SAVE's press opens the save dialog; the logo does nothing and offers nothing.
    const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();
    ASSERT_TRUE (handlerOf ("SAVE")->getActions().invoke (juce::AccessibilityActionType::press));
    // The dialog comes up through the message loop, so the windows are counted again after a wait.
    // The check needs more windows than before, whatever their number.
    e.settle (300);
    EXPECT_GT (juce::Desktop::getInstance().getNumComponents(), windowsBefore) << "no save dialog";
    EXPECT_FALSE (handlerOf ("Brellmark")->getActions().contains (juce::AccessibilityActionType::press));
}
