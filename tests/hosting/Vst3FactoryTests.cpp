// Reads the built VST3 module's factory the way a host's scanner does: load the shared object, enter
// the module, ask for the factory and its class information. Only the SDK's interface headers are
// used, so nothing of the plug-in's own framework is involved on this side.

#include <pluginterfaces/base/ipluginbase.h>

#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace Steinberg;

namespace
{
    /** The module, entered for the lifetime of this object. */
    class LoadedModule
    {
    public:
        explicit LoadedModule (const char* path) : handle (dlopen (path, RTLD_NOW | RTLD_LOCAL))
        {
            if (handle == nullptr)
                return;

            using EntryFunction = bool (*) (void*);
            using FactoryFunction = IPluginFactory* (*) ();

            const auto entry = reinterpret_cast<EntryFunction> (dlsym (handle, "ModuleEntry"));
            const auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (handle, "GetPluginFactory"));
            entered = entry != nullptr && entry (handle);

            if (entered && getFactory != nullptr)
                factory = getFactory();
        }

        ~LoadedModule()
        {
            if (factory != nullptr)
                factory->release();

            if (entered)
                if (const auto exit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
                    exit();

            if (handle != nullptr)
                dlclose (handle);
        }

        template <typename Interface>
        Interface* query() const
        {
            void* result = nullptr;
            if (factory == nullptr || factory->queryInterface (Interface::iid, &result) != kResultOk)
                return nullptr;

            return static_cast<Interface*> (result);
        }

        void* handle = nullptr;
        bool entered = false;
        IPluginFactory* factory = nullptr;
    };

    std::vector<uint8_t> bytesOf (const TUID id)
    {
        return { reinterpret_cast<const uint8_t*> (id), reinterpret_cast<const uint8_t*> (id) + sizeof (TUID) };
    }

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

    // The identifiers' four 32-bit words are 0xABCDEF01, then 0x9182FAEB (component) or 0x1234ABCD
    // (controller), then the manufacturer and plug-in codes "Brmk" and "Afxf". On this platform the
    // SDK stores each word most significant byte first.
    const ExpectedClass expectedClasses[] = {
        { "Audio Module Class", { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 'B', 'r', 'm', 'k', 'A', 'f', 'x', 'f' } },
        { "Component Controller Class", { 0xAB, 0xCD, 0xEF, 0x01, 0x12, 0x34, 0xAB, 0xCD, 'B', 'r', 'm', 'k', 'A', 'f', 'x', 'f' } },
    };
}

TEST (Vst3Factory, ExportsTheEntryPointsAndNoOtherFormatsOnes)
{
    LoadedModule module (QUORVELLE_VST3_MODULE);
    ASSERT_NE (module.handle, nullptr) << dlerror();

    for (auto* symbol : { "GetPluginFactory", "ModuleEntry", "ModuleExit" })
        EXPECT_NE (dlsym (module.handle, symbol), nullptr) << symbol;

    for (auto* symbol : { "lv2_descriptor", "main" })
        EXPECT_EQ (dlsym (module.handle, symbol), nullptr) << symbol;
}

TEST (Vst3Factory, DescribesTheVendorAndExactlyTheTwoClasses)
{
    LoadedModule module (QUORVELLE_VST3_MODULE);
    ASSERT_TRUE (module.entered);
    ASSERT_NE (module.factory, nullptr);

    PFactoryInfo info {};
    ASSERT_EQ (module.factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Brellmark");
    EXPECT_STREQ (info.url, "https://www.brellmark.example");
    EXPECT_STREQ (info.email, "support@brellmark.example");
    EXPECT_EQ (info.flags, 16); // Unicode strings

    ASSERT_EQ (module.factory->countClasses(), 2);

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

    factory3->release();
    factory2->release();
}
