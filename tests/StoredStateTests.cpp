/*
 * Stores, damages and restores an AfxProcessor's state and checks what the processor holds
 * afterwards. The helpers form a loop: stored() takes the binary block, textOf() unpacks its XML,
 * wrap() packs hand-written XML into the same layout, and restore() feeds a block back in. Many
 * tests start from CustomisedProcessor, whose values differ from the defaults, so a value that was
 * kept can be told from one that was reset. Storing is not a pure read: it also writes the preset,
 * editor and monoIn children into the live parameter tree, so whether stored() ran before a call
 * changes the outcome. The later tests cover a resize racing with a save, the line filter behind
 * the preset text, and an open editor that follows a restored size.
 */
#include "processor/AfxProcessor.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

namespace
{
    // The exact text stored by an untouched processor. The adjacent literals join into one line
    // with no breaks, because the state is written in single-line form. Unlike the preset text it
    // includes mixlock and the preset and editor children. The digits of vol matter: they are a
    // float printed as a double, one float step above the float nearest to 1.413, so shortening
    // them breaks the comparisons.
    const char* const freshStateText =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <FreeQuorv1ident>"
        "<PARAM id=\"algoa\" value=\"4.0\"/><PARAM id=\"algob\" value=\"5.0\"/><PARAM id=\"algoc\" value=\"8.0\"/>"
        "<PARAM id=\"algod\" value=\"9.0\"/><PARAM id=\"blendx\" value=\"50.0\"/><PARAM id=\"blendy\" value=\"50.0\"/>"
        "<PARAM id=\"bp\" value=\"0.0\"/><PARAM id=\"dk\" value=\"50.0\"/><PARAM id=\"hpf\" value=\"20.0\"/>"
        "<PARAM id=\"lpf\" value=\"20000.0\"/><PARAM id=\"mix\" value=\"50.0\"/><PARAM id=\"mixlock\" value=\"0.0\"/>"
        "<PARAM id=\"srr\" value=\"100.0\"/><PARAM id=\"vol\" value=\"1.413000106811523\"/>"
        "<preset name=\"Default\" subdir=\"Factory\" changed=\"0\"/><editor sizeX=\"600\" sizeY=\"775\"/>"
        "<monoIn monoInState=\"0\"/></FreeQuorv1ident>";

    /** The PARAM lines of a fresh instance's preset text, mixlock left out. */
    const char* const freshPresetParamLines =
        "  <PARAM id=\"algoa\" value=\"4.0\"/>\r\n  <PARAM id=\"algob\" value=\"5.0\"/>\r\n"
        "  <PARAM id=\"algoc\" value=\"8.0\"/>\r\n  <PARAM id=\"algod\" value=\"9.0\"/>\r\n"
        "  <PARAM id=\"blendx\" value=\"50.0\"/>\r\n  <PARAM id=\"blendy\" value=\"50.0\"/>\r\n"
        "  <PARAM id=\"bp\" value=\"0.0\"/>\r\n  <PARAM id=\"dk\" value=\"50.0\"/>\r\n"
        "  <PARAM id=\"hpf\" value=\"20.0\"/>\r\n  <PARAM id=\"lpf\" value=\"20000.0\"/>\r\n"
        "  <PARAM id=\"mix\" value=\"50.0\"/>\r\n  <PARAM id=\"srr\" value=\"100.0\"/>\r\n"
        "  <PARAM id=\"vol\" value=\"1.413000106811523\"/>\r\n";

    // The multi-line form ends the XML declaration with CR LF and an empty line, where the
    // single-line form in freshStateText has one space.
    const char* const header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";

    // Calling this has a side effect that several cases rely on: getStateInformation also puts the
    // member children into the processor's tree, where getPresetText and a restore with a foreign
    // root find them.
    juce::MemoryBlock stored (AfxProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    // Expects the layout that wrap() writes: four bytes of magic number, a little-endian byte
    // count at offset 4, then the UTF-8 text at offset 8. The count is not checked against the
    // block's size, so pass only blocks that hold the whole text.
    juce::String textOf (const juce::MemoryBlock& block)
    {
        const auto length = (int) juce::ByteOrder::littleEndianInt (block.begin() + 4);
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, length);
    }

    /** Wraps any text (well-formed or not) the way JUCE wraps XML. */
    juce::MemoryBlock wrap (const juce::String& text)
    {
        // writeInt writes little-endian on every platform. The length counts UTF-8 bytes, not
        // characters, and leaves out the closing zero byte, so a block is 9 bytes larger than its
        // text.
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    void restore (AfxProcessor& p, const juce::MemoryBlock& block)
    {
        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    // Returns the value in the parameter's own units, such as 20000 for lpf, not the 0 to 1 value
    // a host sees. The id must exist, because JUCE returns a null pointer for an unknown one and
    // it is dereferenced here.
    float plain (AfxProcessor& p, const char* id)
    {
        return p.getParameterState().getRawParameterValue (id)->load();
    }

    // Takes the value in the parameter's own units and converts it, since setValueNotifyingHost
    // expects 0 to 1. As in plain(), the id must exist.
    void setPlain (AfxProcessor& p, const char* id, float value)
    {
        auto* param = p.getParameterState().getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    /** A processor away from every default, its member children written into its tree. */
    struct CustomisedProcessor
    {
        AfxProcessor processor;

        CustomisedProcessor()
        {
            // The tables below spell these values out as the result for input that is skipped: dk
            // 20, algoa 1, lpf 5000, vol 2, name "Hall", marker 0, size 500 x 646, mono on.
            // Changing one here means changing the expected values there.
            setPlain (processor, "dk", 20.0f);
            setPlain (processor, "algoa", 1.0f);
            setPlain (processor, "lpf", 5000.0f);
            setPlain (processor, "vol", 2.0f);
            setPlain (processor, "mixlock", 1.0f);
            processor.setPresetName ("Hall");
            processor.setPresetFolder ("User");
            // Set after the parameters and names, so that the marker is 0 when the state is
            // stored, whatever the calls above did to it.
            processor.setChanged (0);
            processor.setEditorSize (500, 646);
            processor.setMonoInState (true);
            // The returned block is dropped on purpose. The call is made for its side effect of
            // writing the members into the tree, which a later restore may read them from.
            stored (processor);
        }
    };

    /** The PARAM children of the live tree: one per parameter, each with a finite value. */
    void expectOneFiniteParamPerParameter (AfxProcessor& p)
    {
        // copyState first flushes the current parameter values into the tree and then copies it,
        // so the loop compares up-to-date values and works on a snapshot.
        const auto tree = p.getParameterState().copyState();
        juce::StringArray ids;

        for (const auto& child : tree)
        {
            if (! child.hasType ("PARAM"))
                continue;

            ids.add (child["id"].toString());
            // ASSERT_TRUE returns from this helper only; the calling test carries on.
            ASSERT_TRUE (child.hasProperty ("value")) << child["id"].toString();
            EXPECT_TRUE (std::isfinite ((float) child["value"])) << child["id"].toString();
            EXPECT_EQ ((float) child["value"], plain (p, child["id"].toString().toRawUTF8())) << child["id"].toString();
        }

        // Comparing the joined ids catches a missing, repeated, unknown or reordered PARAM in one
        // check. A second dk, for example, would give "dk,dk" in the string.
        EXPECT_EQ (ids.joinIntoString (","), "algoa,algob,algoc,algod,blendx,blendy,bp,dk,hpf,lpf,mix,mixlock,srr,vol");
    }
}

TEST (StoredState, FreshInstanceStoresItsTreeAsOneLineOfBinaryXml)
{
    AfxProcessor p;
    const auto block = stored (p);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());

    // Has to be an ASSERT: with a smaller block the reads below could pass the end, and size - 9
    // would wrap round, being unsigned. The 9 bytes are magic number, length and final zero.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    EXPECT_EQ (textOf (block), freshStateText);
}

TEST (StoredState, EdgeCasesOfStoringAndRestoring)
{
    // Each check builds its own processors, so the cases don't affect one another and their order
    // is free.
    struct Case
    {
        const char* name;
        std::function<void()> check;
    };

    // Three marker outcomes are pinned down here. A preset child with changed restores that value,
    // a preset child without it gives 2, and restored parameters with no preset child give 1. The
    // foreign-root case depends on the setters leaving the tree alone: after stored() the tree
    // still says "Hall", 500 x 646 and mono on, so those come back over the newer member values.
    const Case cases[] = {
        { "a fresh instance's state restores defaults and members into a changed instance", []
          {
              AfxProcessor fresh;
              const auto state = stored (fresh);
              CustomisedProcessor target;
              restore (target.processor, state);

              for (auto* param : fresh.getParameters())
              {
                  // The cast yields null for a parameter that is not a RangedAudioParameter, so
                  // this loop requires the processor to have only that kind.
                  const auto id = dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID();
                  EXPECT_EQ (plain (target.processor, id.toRawUTF8()), plain (fresh, id.toRawUTF8())) << id;
              }

              EXPECT_EQ (target.processor.getPresetName(), "Default");
              EXPECT_EQ (target.processor.getPresetFolder(), "Factory");
              EXPECT_EQ (target.processor.getChanged(), 0);
              EXPECT_EQ (target.processor.getEditorSize(), juce::Point<int> (600, 775));
              EXPECT_FALSE (target.processor.getMonoInState());
              EXPECT_EQ (textOf (stored (target.processor)), freshStateText);
          } },
        { "a preset child without changed restores the marker as 2", []
          {
              AfxProcessor p;
              restore (p, wrap ("<FreeQuorv1ident><preset name=\"Lush\" subdir=\"User\"/></FreeQuorv1ident>"));
              EXPECT_EQ (p.getChanged(), 2);
              EXPECT_EQ (p.getPresetName(), "Lush");
              EXPECT_EQ (p.getPresetFolder(), "User");
          } },
        { "absent attributes of present children restore their defaults", []
          {
              CustomisedProcessor c;
              restore (c.processor, wrap ("<FreeQuorv1ident><preset/><editor/><monoIn/></FreeQuorv1ident>"));
              EXPECT_EQ (c.processor.getPresetName(), "Default");
              EXPECT_EQ (c.processor.getPresetFolder(), "Factory");
              EXPECT_EQ (c.processor.getChanged(), 2);
              EXPECT_EQ (c.processor.getEditorSize(), juce::Point<int> (600, 775));
              EXPECT_FALSE (c.processor.getMonoInState());
          } },
        { "a foreign root changes no parameter but restores the members from the current tree", []
          {
              CustomisedProcessor c;
              const auto before = textOf (stored (c.processor));
              c.processor.setPresetName ("Renamed since");
              c.processor.setEditorSize (400, 516);
              c.processor.setMonoInState (false);
              restore (c.processor, wrap ("<QuorvelleIdentifier2><PARAM id=\"dk\" value=\"90.0\"/>"
                                          "<preset name=\"Other\"/></QuorvelleIdentifier2>"));
              // The foreign text offers dk 90 and the name "Other"; neither may come through.
              EXPECT_EQ (plain (c.processor, "dk"), 20.0f);
              EXPECT_EQ (c.processor.getPresetName(), "Hall");
              EXPECT_EQ (c.processor.getEditorSize(), juce::Point<int> (500, 646));
              EXPECT_TRUE (c.processor.getMonoInState());
              EXPECT_EQ (textOf (stored (c.processor)), before);
          } },
        { "preset text before any stored state holds the PARAM lines but mixlock and nothing else", []
          {
              AfxProcessor p;
              EXPECT_EQ (p.getPresetText(), juce::String (header) + "<FreeQuorv1ident>\r\n" + freshPresetParamLines
                                                 + "</FreeQuorv1ident>\r\n");
          } },
        { "preset text after a stored state keeps monoIn and drops preset and editor", []
          {
              AfxProcessor p;
              stored (p);
              EXPECT_EQ (p.getPresetText(), juce::String (header) + "<FreeQuorv1ident>\r\n" + freshPresetParamLines
                                                 + "  <monoIn monoInState=\"0\"/>\r\n</FreeQuorv1ident>\r\n");
          } },
        { "a preset name long enough to wrap its element leaves no continuation line behind", []
          {
              AfxProcessor p;
              p.setPresetName ("A very long preset name & more, \"quoted\"");
              p.setPresetFolder ("Brellmark");
              stored (p);
              const auto text = p.getPresetText();
              EXPECT_EQ (text, juce::String (header) + "<FreeQuorv1ident>\r\n" + freshPresetParamLines
                                   + "  <monoIn monoInState=\"0\"/>\r\n</FreeQuorv1ident>\r\n");

              // Proves that the long name really makes the XML writer break the line after the
              // name attribute. Without a break, the check above would pass without testing a
              // continuation line.
              const auto treeText = p.getParameterState().copyState().createXml()->toString();
              EXPECT_TRUE (treeText.contains ("<preset name=\"A very long preset name &amp; more, &quot;quoted&quot;\"\r\n"))
                  << "the case must wrap the element: " << treeText;
          } },
        { "the level default is written as 1.413000106811523", []
          {
              AfxProcessor p;
              EXPECT_TRUE (textOf (stored (p)).contains ("<PARAM id=\"vol\" value=\"1.413000106811523\"/>"));
              EXPECT_TRUE (p.getPresetText().contains ("<PARAM id=\"vol\" value=\"1.413000106811523\"/>"));
          } },
        { "a parameter change shows in the preset text at once", []
          {
              AfxProcessor p;
              setPlain (p, "dk", 73.0f);
              EXPECT_TRUE (p.getPresetText().contains ("<PARAM id=\"dk\" value=\"73.0\"/>"));
          } },
        { "restoring parameters marks the preset changed unless the state carries the marker", []
          {
              CustomisedProcessor source;
              AfxProcessor withMarker, withoutMarker;
              restore (withMarker, stored (source.processor));
              EXPECT_EQ (withMarker.getChanged(), 0);
              restore (withoutMarker, wrap ("<FreeQuorv1ident><PARAM id=\"dk\" value=\"10.0\"/></FreeQuorv1ident>"));
              EXPECT_EQ (withoutMarker.getChanged(), 1);
          } },
        { "a customised state round-trips through a fresh instance byte for byte", []
          {
              CustomisedProcessor source;
              AfxProcessor target;
              const auto state = stored (source.processor);
              restore (target, state);
              EXPECT_EQ (stored (target), state);
              // Shows that the restored algoa value of 1 also reaches the algorithm selection, not
              // just the parameter.
              EXPECT_EQ (target.getTargetAlgorithm (0), 1);
          } },
    };

    for (const auto& c : cases)
    {
        // The expectations inside the lambdas don't name their case, so the trace adds it to
        // failure messages.
        SCOPED_TRACE (c.name);
        c.check();
    }
}

TEST (StoredState, DataThatIsNotACompleteStateChangesNothing)
{
    // dk is 77 here but 20 in the targets, so a block that is applied by mistake shows up in the
    // stored text.
    const auto valid = [] { CustomisedProcessor c; setPlain (c.processor, "dk", 77.0f); return stored (c.processor); }();
    const auto validText = textOf (valid);

    const auto withLength = [&] (juce::uint32 length)
    {
        auto block = valid;
        // Index 1 of the block seen as 32-bit words is byte offset 4, the length field. The swap
        // keeps it little-endian on big-endian machines; text and size stay as they were.
        static_cast<juce::uint32*> (block.getData())[1] = juce::ByteOrder::swapIfBigEndian (length);
        return block;
    };

    // The root counts as a level too: nested (32) is 33 elements deep. With 100000 levels, a
    // parser that recurses once per element could run out of stack, so this input has to be turned
    // down before that.
    const auto nested = [] (int depth)
    {
        juce::MemoryOutputStream text;
        text << "<FreeQuorv1ident>";
        for (int i = 0; i < depth; ++i)
            text << "<a>";
        for (int i = 0; i < depth; ++i)
            text << "</a>";
        text << "</FreeQuorv1ident>";
        return text.toString();
    };

    // One child is 29 bytes long, so 50000 of them make 1,450,000 bytes, well over a megabyte.
    const auto manyChildren = [] (int count)
    {
        juce::MemoryOutputStream text;
        text << "<FreeQuorv1ident>";
        for (int i = 0; i < count; ++i)
            text << "<PARAM id=\"dk\" value=\"90.0\"/>";
        text << "</FreeQuorv1ident>";
        return text.toString();
    };

    juce::MemoryBlock invalidUtf8 = wrap ("<FreeQuorv1ident><preset name=\"xx\"/></FreeQuorv1ident>");
    // 8 bytes of header, then 17 for the root's start tag and 14 for the text up to and including
    // the opening quote of name, so this hits the first x. The length stays right, which leaves
    // the encoding as the only fault.
    static_cast<char*> (invalidUtf8.getData())[8 + 31] = (char) 0xC3; // a lead byte before an ASCII byte

    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
    };

    // 0x80000000 is the smallest negative number when read as a signed int. The length that cuts
    // the closing tag is one byte short and loses only the final ">". The one inside the start tag
    // adds 10 to a character index, which equals a byte offset because the text before it is
    // ASCII.
    const Case cases[] = {
        { "no bytes", {} },
        { "eight bytes", juce::MemoryBlock (valid.getData(), 8) },
        { "another magic number", [&] { auto b = valid; static_cast<char*> (b.getData())[0] ^= 1; return b; }() },
        { "a length of zero", withLength (0) },
        { "a negative length", withLength (0x80000000u) },
        { "a length cutting the root's closing tag", withLength ((juce::uint32) validText.getNumBytesAsUTF8() - 1) },
        { "a length ending inside the root's start tag", withLength ((juce::uint32) validText.indexOf ("<FreeQuorv1ident") + 10) },
        { "text that is not XML", wrap ("this is not a state") },
        { "XML that is not well-formed", wrap ("<FreeQuorv1ident><PARAM id=\"dk\" value=\"90\"></FreeQuorv1ident>") },
        { "a document type that defines entities",
          wrap ("<!DOCTYPE x [<!ENTITY e \"90.0\">]><FreeQuorv1ident><PARAM id=\"dk\" value=\"&e;\"/></FreeQuorv1ident>") },
        { "text that is not UTF-8", invalidUtf8 },
        { "elements nested a hundred thousand deep", wrap (nested (100000)) },
        { "a processing instruction with text after it", // JUCE's parser loops for ever on it
          wrap ("<FreeQuorv1ident><PARAM id=\"dk\" value=\"90\"/><?x?>y</FreeQuorv1ident>") },
        { "elements nested 33 deep", wrap (nested (32)) },
        { "more than a megabyte of children", wrap (manyChildren (50000)) },
    };

    for (const auto& c : cases)
    {
        // A new target for each row, so a block that does get through cannot spoil the rows after
        // it.
        CustomisedProcessor target;
        const auto before = stored (target.processor);
        restore (target.processor, c.data);
        EXPECT_EQ (textOf (stored (target.processor)), textOf (before)) << c.name;
        EXPECT_EQ (target.processor.getPresetName(), "Hall") << c.name;
        EXPECT_EQ (target.processor.getChanged(), 0) << c.name;
    }

    // Every cut short of the whole text changes nothing; with the text whole (only the final zero
    // byte missing, so the stored length is larger than the data) the state applies.
    const auto wholeSize = 8 + (size_t) validText.getNumBytesAsUTF8();
    CustomisedProcessor target;
    const auto before = stored (target.processor);

    // One target serves every length, so the loop uses ASSERT_EQ: once a cut has been applied, the
    // later comparisons would mean nothing.
    for (size_t size = 0; size < wholeSize; ++size)
    {
        target.processor.setStateInformation (valid.getData(), (int) size);
        ASSERT_EQ (textOf (stored (target.processor)), textOf (before)) << "cut at " << size;
    }

    // The same target that ignored the shorter cuts now takes the state, which proves the data was
    // usable all along.
    target.processor.setStateInformation (valid.getData(), (int) wholeSize);
    EXPECT_EQ (plain (target.processor, "dk"), 77.0f);
}

TEST (StoredState, UnusableValuesAreSkippedAndTheTreeKeepsOnePARAMPerParameter)
{
    struct Case
    {
        const char* name;
        const char* children;
        const char* id;
        float expected; // the customised processor holds dk 20, algoa 1, lpf 5000, vol 2
    };

    // Finite numbers outside a range are clamped: dk 150 becomes 100, lpf -3 becomes 20 and algoa
    // 99 becomes 11. Values that are not finite as a float are skipped instead: 1e300 fits a
    // double but not a float, so dk stays at 20 and does not go to 100. With repeats the last
    // usable one counts: 30, 31, "x" gives 31.
    const Case cases[] = {
        { "a number applies", "<PARAM id=\"dk\" value=\"42.5\"/>", "dk", 42.5f },
        { "an exponent applies", "<PARAM id=\"dk\" value=\"4.25e1\"/>", "dk", 42.5f },
        { "not a number", "<PARAM id=\"dk\" value=\"loud\"/>", "dk", 20.0f },
        { "a number with trailing text", "<PARAM id=\"dk\" value=\"42abc\"/>", "dk", 20.0f },
        { "an empty value", "<PARAM id=\"dk\" value=\"\"/>", "dk", 20.0f },
        { "no value", "<PARAM id=\"dk\"/>", "dk", 20.0f },
        { "nan", "<PARAM id=\"dk\" value=\"nan\"/>", "dk", 20.0f },
        { "inf", "<PARAM id=\"dk\" value=\"inf\"/>", "dk", 20.0f },
        { "-inf", "<PARAM id=\"dk\" value=\"-inf\"/>", "dk", 20.0f },
        { "beyond double range", "<PARAM id=\"dk\" value=\"1e999\"/>", "dk", 20.0f },
        { "beyond float range", "<PARAM id=\"dk\" value=\"1e300\"/>", "dk", 20.0f },
        { "above the range", "<PARAM id=\"dk\" value=\"150\"/>", "dk", 100.0f },
        { "below the range", "<PARAM id=\"lpf\" value=\"-3\"/>", "lpf", 20.0f },
        { "a choice above its range", "<PARAM id=\"algoa\" value=\"99\"/>", "algoa", 11.0f },
        { "a parameter left out keeps its value", "<PARAM id=\"mix\" value=\"10.0\"/>", "dk", 20.0f },
        { "an unknown parameter is dropped", "<PARAM id=\"warp2\" value=\"1.0\"/>", "dk", 20.0f },
        { "the last usable repeat wins", "<PARAM id=\"dk\" value=\"30\"/><PARAM id=\"dk\" value=\"31\"/>"
                                         "<PARAM id=\"dk\" value=\"x\"/>", "dk", 31.0f },
        { "value before id", "<PARAM value=\"33\" id=\"dk\"/>", "dk", 33.0f },
        { "unknown children and attributes", "<PARAM id=\"dk\" value=\"44\" unit=\"%\"/><settings a=\"1\"><b/></settings>"
                                             "<future x=\"1\"/>", "dk", 44.0f },
        { "another child naming a parameter", "<PARAM id=\"dk\" value=\"45\"/><future id=\"dk\"/>"
                                              "<preset id=\"dk\" value=\"9\"/>", "dk", 45.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CustomisedProcessor target;
        restore (target.processor, wrap (juce::String ("<FreeQuorv1ident>") + c.children + "</FreeQuorv1ident>"));
        EXPECT_EQ (plain (target.processor, c.id), c.expected);
        // algoa serves as a bystander that must keep its 1. The row that sets algoa itself is left
        // out.
        if (juce::String (c.id) != "algoa")
        {
            EXPECT_EQ (plain (target.processor, "algoa"), 1.0f);
        }
        expectOneFiniteParamPerParameter (target.processor);
    }

    // Thousands of children within the size limit: applied once, the tree stays one per parameter.
    {
        juce::MemoryOutputStream text;
        text << "<FreeQuorv1ident>";
        // Each child is 26 or 27 bytes, about 807,000 bytes in total, so this stays below the size
        // that the manyChildren case exceeds. The last one has i = 29999 and value 99, which is
        // the expected result.
        for (int i = 0; i < 30000; ++i)
            text << "<PARAM id=\"dk\" value=\"" << (i % 100) << "\"/>";
        text << "</FreeQuorv1ident>";

        CustomisedProcessor target;
        restore (target.processor, wrap (text.toString()));
        EXPECT_EQ (plain (target.processor, "dk"), 99.0f);
        expectOneFiniteParamPerParameter (target.processor);
        // There is one child per parameter and nothing else: this text has no member children, and
        // the ones CustomisedProcessor stored are gone from the tree after the restore.
        EXPECT_EQ (target.processor.getParameterState().copyState().getNumChildren(), 14);
    }
}

TEST (StoredState, UnusableMemberValuesRestoreTheirDefaults)
{
    struct Case
    {
        const char* name;
        const char* children;
        juce::Point<int> editorSize;
        int changed;
        bool mono;
    };

    // A child that is left out keeps the customised value (500 x 646, marker 0, mono on), while a
    // child with unusable attributes gives the default (600 x 775, marker 2, mono off). For a size
    // off the proportion the height follows from the width: 400 * 775 / 600 = 516.67, rounded to
    // 517. The pair 400 x 516 is close enough to be kept as it is. Repeated member children differ
    // from repeated PARAMs: here the first one counts.
    const Case cases[] = {
        { "usable values", "<editor sizeX=\"400\" sizeY=\"516\"/><preset changed=\"1\"/><monoIn monoInState=\"1\"/>",
          { 400, 516 }, 1, true },
        { "sizes that are not numbers", "<editor sizeX=\"wide\" sizeY=\"5e2\"/>", { 600, 775 }, 0, true },
        { "sizes beyond the editor's limits", "<editor sizeX=\"5000\" sizeY=\"-775\"/>", { 600, 775 }, 0, true },
        { "a changed marker out of range", "<preset changed=\"7\"/>", { 500, 646 }, 2, true },
        { "a changed marker that is not an integer", "<preset changed=\"0.5\"/>", { 500, 646 }, 2, true },
        { "a mono switch that is not a boolean", "<monoIn monoInState=\"maybe\"/>", { 500, 646 }, 0, false },
        { "a size off the fixed proportion: its width counts", "<editor sizeX=\"400\" sizeY=\"775\"/>", { 400, 517 }, 0, true },
        { "a repeated child: the first counts", "<editor sizeX=\"450\" sizeY=\"581\"/><editor sizeX=\"600\" sizeY=\"775\"/>",
          { 450, 581 }, 0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CustomisedProcessor target;
        restore (target.processor, wrap (juce::String ("<FreeQuorv1ident>") + c.children + "</FreeQuorv1ident>"));
        EXPECT_EQ (target.processor.getEditorSize(), c.editorSize);
        EXPECT_EQ (target.processor.getChanged(), c.changed);
        EXPECT_EQ (target.processor.getMonoInState(), c.mono);
    }
}

TEST (StoredState, AHostSavingDuringAResizeStoresAPairThatWasSet)
{
    AfxProcessor p;
    // The second pair is also the default size, so reading before the thread has made its first
    // call still gives a pair from this list. A torn read would show up as a mix such as 400 x
    // 775.
    const juce::Point<int> sizes[] = { { 400, 516 }, { 600, 775 } };
    std::atomic<bool> done { false };

    std::thread resizing ([&]
    {
        for (int i = 0; ! done.load(); ++i)
            p.setEditorSize (sizes[i % 2].x, sizes[i % 2].y);
    });

    const auto wasSet = [&] (juce::Point<int> size) { return size == sizes[0] || size == sizes[1]; };
    // Mismatches are counted, and judged only after the join. An ASSERT that returned earlier
    // would destroy a running std::thread, which terminates the program.
    int mismatched = 0;

    for (int i = 0; i < 200000; ++i)
        mismatched += wasSet (p.getEditorSize()) ? 0 : 1;

    // Far fewer rounds than above, because each one serialises and parses a whole state. This loop
    // checks the pair as written to the XML, the one above the getter.
    for (int i = 0; i < 300; ++i)
    {
        const auto xml = juce::parseXML (textOf (stored (p)));
        const auto* editor = xml->getChildByName ("editor");
        mismatched += wasSet ({ editor->getIntAttribute ("sizeX"), editor->getIntAttribute ("sizeY") }) ? 0 : 1;
    }

    // The flag must be set before the join, since the thread loops until it sees it. The join must
    // come before p and sizes go out of scope, because the thread uses them by reference.
    done.store (true);
    resizing.join();
    EXPECT_EQ (mismatched, 0);
}

TEST (StoredState, PresetTextDropsWholeElementsOfTheRemovedKinds)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* expected;
    };

    // The filter works on text in the multi-line layout, where an element may cover several lines:
    // it must go up to its real end, including nested children and wrapped attributes. Escaped
    // characters such as &gt; and a bare apostrophe inside a value must not be taken for that end.
    // mixlock is compared as a whole id, so mixlockx stays.
    const Case cases[] = {
        { "single lines", "<r>\r\n  <editor a=\"1\"/>\r\n  <PARAM id=\"x\"/>\r\n  <preset b=\"2\"/>\r\n"
                          "  <PARAM id=\"mixlock\" value=\"0.0\"/>\r\n</r>\r\n",
          "<r>\r\n  <PARAM id=\"x\"/>\r\n</r>\r\n" },
        { "a wrapped element", "<r>\r\n  <preset name=\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\" subdir=\"y\"\r\n"
                               "          changed=\"0\"/>\r\n  <monoIn monoInState=\"1\"/>\r\n</r>\r\n",
          "<r>\r\n  <monoIn monoInState=\"1\"/>\r\n</r>\r\n" },
        { "an element with children", "<r>\r\n  <settings a=\"1\">\r\n    <inner b=\"&gt;\"/>\r\n    <more>\r\n"
                                      "      <deep/>\r\n    </more>\r\n  </settings>\r\n  <PARAM id=\"x\"/>\r\n</r>\r\n",
          "<r>\r\n  <PARAM id=\"x\"/>\r\n</r>\r\n" },
        { "a quote inside a value", "<r>\r\n  <preset name=\"Bob's &quot;&gt;&quot; room\" subdir=\"U\"\r\n"
                                    "          changed=\"1\"/>\r\n</r>\r\n",
          "<r>\r\n</r>\r\n" },
        { "names that only start like a removed kind", "<r>\r\n  <editorial/>\r\n  <PARAM id=\"mixlockx\"/>\r\n</r>\r\n",
          "<r>\r\n  <PARAM id=\"mixlockx\"/>\r\n</r>\r\n" },
        { "a last line without CR LF stays", "<r/>\r\n<editor/>", "<r/>\r\n<editor/>" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (StoredState::removeNonPresetLines (c.text), juce::String (c.expected)) << c.name;
}

TEST (StoredState, RestoringResizesAnOpenEditorOnTheMessageThread)
{
    AfxProcessor p;
    // The caller owns the editor. It is declared after p so that it is destroyed first, while its
    // processor still exists.
    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    // A position other than 0, 0 shows that a restore changes the size and leaves the editor where
    // it is.
    editor->setTopLeftPosition (12, 34);

    // Called on the message thread, so the new size must be there as soon as the call returns.
    restore (p, wrap ("<FreeQuorv1ident><editor sizeX=\"400\" sizeY=\"516\"/></FreeQuorv1ident>"));
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (12, 34, 400, 516));

    // From another thread the resize waits for the message thread.
    std::thread host ([&] { restore (p, wrap ("<FreeQuorv1ident><editor sizeX=\"500\" sizeY=\"646\"/></FreeQuorv1ident>")); });
    // After the join the restore has finished, yet the width is still 400 because no messages have
    // been dispatched. This also means that restoring must not block on the message thread, which
    // is waiting right here.
    host.join();
    EXPECT_EQ (editor->getWidth(), 400);
    // Runs the message loop for 50 ms so that the pending resize can take place.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (12, 34, 500, 646));
}
