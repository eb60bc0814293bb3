// Reads the built VST3 module's factory the way a host's scanner does: its information and the
// information of its classes.

#include "Vst3Module.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace Steinberg;

namespace
{
    // As a parameter, TUID decays to a pointer, so the length comes from sizeof (TUID), 16 bytes,
    // and not from sizeof (id). Vectors compare by content, where two raw TUIDs would compare by
    // address.
    std::vector<uint8_t> bytesOf (const TUID id)
    {
        return { reinterpret_cast<const uint8_t*> (id), reinterpret_cast<const uint8_t*> (id) + sizeof (TUID) };
    }

    // Needs zero-terminated text. Each UTF-16 unit from 128 up becomes one '?', so a character
    // outside ASCII shows up as a mismatch with the plain names expected below.
    std::string narrow (const char16* text)
    {
        std::string result;
        for (; *text != 0; ++text)
            result += *text < 128 ? (char) *text : '?';
        return result;
    }

    struct ExpectedClass
    {
        const char* category;
        std::vector<uint8_t> id;
    };

    // The order matters: entry i is compared with the factory's class i, so the component must be
    // class 0 and the controller class 1.
    const ExpectedClass expectedClasses[] = {
        { "Audio Module Class", bytesOf (Vst3ClassIds::component) },
        { "Component Controller Class", bytesOf (Vst3ClassIds::controller) },
    };
}

TEST (Vst3Factory, DescribesTheVendorAndExactlyTheTwoClasses)
{
    LoadedVst3Module module (QUORVELLE_VST3_MODULE);
    ASSERT_TRUE (module.entered);
    ASSERT_NE (module.factory, nullptr);

    PFactoryInfo info {};
    ASSERT_EQ (module.factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Brellmark");
    EXPECT_STREQ (info.url, "https://www.brellmark.example");
    EXPECT_STREQ (info.email, "support@brellmark.example");
    EXPECT_EQ (info.flags, 16); // Unicode strings

    // Fatal on a mismatch, because the loop below uses the same 2 to index both the factory and
    // expectedClasses.
    ASSERT_EQ (module.factory->countClasses(), 2);

    // Each successful query adds a reference, which the release calls at the end give back.
    auto* factory2 = module.query<IPluginFactory2>();
    auto* factory3 = module.query<IPluginFactory3>();
    ASSERT_NE (factory2, nullptr);
    ASSERT_NE (factory3, nullptr);

    for (int32 i = 0; i < 2; ++i)
    {
        SCOPED_TRACE ("class " + std::to_string (i));
        const auto& expected = expectedClasses[i];

        PClassInfo basic {};
        ASSERT_EQ (module.factory->getClassInfo (i, &basic), kResultOk);
        EXPECT_EQ (bytesOf (basic.cid), expected.id);
        EXPECT_STREQ (basic.category, expected.category);
        EXPECT_STREQ (basic.name, "Quorvelle Free");
        EXPECT_EQ (basic.cardinality, PClassInfo::kManyInstances);

        PClassInfo2 info2 {};
        ASSERT_EQ (factory2->getClassInfo2 (i, &info2), kResultOk);
        EXPECT_EQ (bytesOf (info2.cid), expected.id);
        EXPECT_STREQ (info2.category, expected.category);
        EXPECT_STREQ (info2.name, "Quorvelle Free");
        EXPECT_EQ (info2.classFlags, 0u);
        EXPECT_STREQ (info2.subCategories, "Fx");
        EXPECT_STREQ (info2.vendor, "Brellmark");
        EXPECT_STREQ (info2.version, "1.2");
        EXPECT_STREQ (info2.sdkVersion, "VST 3.7.2");

        // Only the name, vendor, version and SDK version are UTF-16 here; category and
        // subCategories remain char strings and compare directly.
        PClassInfoW infoW {};
        ASSERT_EQ (factory3->getClassInfoUnicode (i, &infoW), kResultOk);
        EXPECT_EQ (bytesOf (infoW.cid), expected.id);
        EXPECT_STREQ (infoW.category, expected.category);
        EXPECT_EQ (narrow (infoW.name), "Quorvelle Free");
        EXPECT_EQ (infoW.classFlags, 0u);
        EXPECT_STREQ (infoW.subCategories, "Fx");
        EXPECT_EQ (narrow (infoW.vendor), "Brellmark");
        EXPECT_EQ (narrow (infoW.version), "1.2");
        EXPECT_EQ (narrow (infoW.sdkVersion), "VST 3.7.2");
    }

    // Must come before `module` goes out of scope, since its destructor exits and closes the
    // library that holds the code behind these pointers.
    factory3->release();
    factory2->release();
}
