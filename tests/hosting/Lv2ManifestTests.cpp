// The built LV2 bundle's plug-in description (dsp.ttl) as hosts and checkers read it: the plug-in's
// classes and licence; every range and default a decimal (Turtle reads `100` as an integer, where
// LV2 expects a float), with the parameters' own values, and the choices' scale points at the plain
// values their ports take; and the release's version as lilv reads it.

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/core/lv2.h>

namespace
{
    std::string readFile (const std::string& path)
    {
        std::ifstream stream (path);
        std::stringstream text;
        text << stream.rdbuf();
        return text.str();
    }

    // A Turtle number: integer, decimal or double.
    const std::string numberPattern = "[-+]?[0-9]*\\.?[0-9]+([eE][-+]?[0-9]+)?";

    bool isDecimal (const std::string& text)
    {
        return std::regex_match (text, std::regex ("-?[0-9]+\\.[0-9]+"));
    }

    /** One lv2:Parameter of the description, as written. */
    struct DescribedParameter
    {
        std::map<std::string, std::string> numbers;         // "default", "minimum", "maximum"
        std::vector<std::pair<std::string, std::string>> points; // label, value
    };

    /** The parameters by label. JUCE writes one subject per paragraph, its own properties indented
        once and its scale points' twice.
    */
    std::map<std::string, DescribedParameter> describedParameters (const std::string& ttl)
    {
        std::map<std::string, DescribedParameter> result;
        const std::regex label ("\n\trdfs:label \"([^\"]*)\""),
                         number ("\n\tlv2:(default|minimum|maximum) (" + numberPattern + ")"),
                         point ("\n\t\trdfs:label \"([^\"]*)\" ;\n\t\trdf:value (" + numberPattern + ")");

        for (size_t start = 0; start < ttl.size();)
        {
            auto end = ttl.find ("\n\n", start);
            end = end == std::string::npos ? ttl.size() : end;
            const auto paragraph = "\n" + ttl.substr (start, end - start);
            start = end + 2;

            std::smatch match;
            if (paragraph.find ("\ta lv2:Parameter ;") == std::string::npos || ! std::regex_search (paragraph, match, label))
                continue;

            auto& parameter = result[match[1]];

            for (std::sregex_iterator it (paragraph.begin(), paragraph.end(), number), last; it != last; ++it)
                parameter.numbers[(*it)[1]] = (*it)[2];

            for (std::sregex_iterator it (paragraph.begin(), paragraph.end(), point), last; it != last; ++it)
                parameter.points.emplace_back ((*it)[1], (*it)[2]);
        }

        return result;
    }

    /** The objects of `predicate` in the plug-in's own paragraph, which starts with its URI. */
    std::vector<std::string> pluginObjects (const std::string& ttl, const std::string& predicate)
    {
        const auto start = ttl.find ("\n<urn:brellmark:quorvellefree>\n");
        if (start == std::string::npos)
            return {};

        const auto end = ttl.find ("\n\n", start + 1);
        const auto paragraph = ttl.substr (start, end == std::string::npos ? std::string::npos : end - start);

        // "\tPREDICATE object , object ;" on one line, the objects being names or <URIs>.
        std::smatch match;
        if (! std::regex_search (paragraph, match, std::regex ("\n\t" + predicate + " ([^;\n]*) [;.]\n")))
            return {};

        std::vector<std::string> objects;
        const auto list = match[1].str();
        const std::regex object ("[^ ,]+");

        for (std::sregex_iterator it (list.begin(), list.end(), object), last; it != last; ++it)
            objects.push_back ((*it)[0]);

        return objects;
    }

    struct ExpectedParameter
    {
        const char* label;
        float defaultValue, minimum, maximum;
        std::vector<const char*> pointLabels; // at the values 0, 1, 2, ...
    };

    const std::vector<const char*> algorithms { "CELL", "ROD", "CAN", "REVERDOX", "SKYNET1", "SKYNET2",
                                                "SHIMUP1", "SHIMUP2", "SHIMDOWN", "CLEAN CRUSH", "WHITE NOISE", "SILENCE" };

    const ExpectedParameter expectedParameters[] = {
        { "BYPASS", 0.0f, 0.0f, 1.0f, { "Off", "On" } },
        { "DECAY", 50.0f, 0.0f, 100.0f, {} },
        { "LEVEL", 1.41300010681152344f, 0.25f, 4.0f, {} },
        { "X-MIX", 50.0f, 0.0f, 100.0f, {} },
        { "LPF", 20000.0f, 20.0f, 20000.0f, {} },
        { "HPF", 20.0f, 20.0f, 20000.0f, {} },
        { "WARP", 100.0f, 0.0f, 100.0f, {} },
        { "X", 50.0f, 0.0f, 100.0f, {} },
        { "Y", 50.0f, 0.0f, 100.0f, {} },
        { "ALGORITHM A", 4.0f, 0.0f, 11.0f, algorithms },
        { "ALGORITHM B", 5.0f, 0.0f, 11.0f, algorithms },
        { "ALGORITHM C", 8.0f, 0.0f, 11.0f, algorithms },
        { "ALGORITHM D", 9.0f, 0.0f, 11.0f, algorithms },
        { "MIX LOCK", 0.0f, 0.0f, 1.0f, { "Off", "On" } },
    };
}

TEST (Lv2Manifest, ThePluginIsAReverbUnderTheGplVersion3OrLater)
{
    const auto ttl = readFile (QUORVELLE_LV2_BUNDLE "/dsp.ttl");
    ASSERT_FALSE (ttl.empty());

    EXPECT_EQ (pluginObjects (ttl, "a"), (std::vector<std::string> { "lv2:ReverbPlugin", "lv2:Plugin" }));
    EXPECT_EQ (pluginObjects (ttl, "doap:license"),
               (std::vector<std::string> { "<http://spdx.org/licenses/GPL-3.0-or-later>" }));
}

TEST (Lv2Manifest, EveryRangeAndDefaultIsADecimal)
{
    const auto ttl = readFile (QUORVELLE_LV2_BUNDLE "/dsp.ttl");
    ASSERT_FALSE (ttl.empty());

    const std::regex property ("lv2:(default|minimum|maximum) (" + numberPattern + ")");
    int count = 0;

    for (std::sregex_iterator it (ttl.begin(), ttl.end(), property), last; it != last; ++it, ++count)
        EXPECT_TRUE (isDecimal ((*it)[2])) << (*it)[0];

    // The fourteen parameters, and the ports (audio carries none, the bypass port does).
    EXPECT_GE (count, 14 * 3);
}

TEST (Lv2Manifest, ParametersCarryTheirRangesDefaultsAndPlainScalePoints)
{
    const auto described = describedParameters (readFile (QUORVELLE_LV2_BUNDLE "/dsp.ttl"));
    EXPECT_EQ (described.size(), std::size (expectedParameters));

    for (const auto& expected : expectedParameters)
    {
        SCOPED_TRACE (expected.label);
        const auto found = described.find (expected.label);
        ASSERT_NE (found, described.end());
        const auto& parameter = found->second;

        // Each number reads back as exactly the parameter's float.
        const std::pair<const char*, float> numbers[] = {
            { "default", expected.defaultValue }, { "minimum", expected.minimum }, { "maximum", expected.maximum }
        };

        for (const auto& [name, value] : numbers)
        {
            ASSERT_EQ (parameter.numbers.count (name), 1u) << name;
            const auto& text = parameter.numbers.at (name);
            EXPECT_TRUE (isDecimal (text)) << name << " " << text;
            EXPECT_EQ (std::strtof (text.c_str(), nullptr), value) << name << " " << text;
        }

        ASSERT_EQ (parameter.points.size(), expected.pointLabels.size());

        for (size_t i = 0; i < parameter.points.size(); ++i)
        {
            EXPECT_EQ (parameter.points[i].first, expected.pointLabels[i]);
            EXPECT_TRUE (isDecimal (parameter.points[i].second)) << parameter.points[i].second;
            EXPECT_EQ (std::strtof (parameter.points[i].second.c_str(), nullptr), (float) i) << parameter.points[i].first;
        }
    }
}

// Hosts read the description through lilv, and mark an odd lv2:minorVersion or lv2:microVersion as
// a development release (a minor version 0 as experimental): release 1.2 is minor 2, micro 0.
TEST (Lv2Manifest, LilvReadsTheReleaseAsAReleasedVersion)
{
    std::unique_ptr<LilvWorld, decltype (&lilv_world_free)> world (lilv_world_new(), lilv_world_free);
    using Node = std::unique_ptr<LilvNode, decltype (&lilv_node_free)>;
    const auto uri = [&] (const char* text) { return Node (lilv_new_uri (world.get(), text), lilv_node_free); };

    const Node bundle (lilv_new_file_uri (world.get(), nullptr, QUORVELLE_LV2_BUNDLE "/"), lilv_node_free);
    lilv_world_load_bundle (world.get(), bundle.get());

    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world.get()),
                                                  uri ("urn:brellmark:quorvellefree").get());
    ASSERT_NE (plugin, nullptr);

    // The single object of `predicate` about `subject`, as text.
    const auto object = [&] (const LilvNode* subject, const char* predicate)
    {
        return Node (lilv_world_get (world.get(), subject, uri (predicate).get(), nullptr), lilv_node_free);
    };

    lilv_plugin_get_name (plugin); // loads the plug-in's own data file (dsp.ttl)
    const auto release = object (lilv_plugin_get_uri (plugin), "http://usefulinc.com/ns/doap#release");
    ASSERT_NE (release, nullptr);
    const auto revision = object (release.get(), "http://usefulinc.com/ns/doap#revision");
    const auto minor = object (lilv_plugin_get_uri (plugin), LV2_CORE__minorVersion);
    const auto micro = object (lilv_plugin_get_uri (plugin), LV2_CORE__microVersion);
    ASSERT_TRUE (revision && minor && micro);

    EXPECT_STREQ (lilv_node_as_string (revision.get()), "1.2");
    EXPECT_TRUE (lilv_node_is_int (minor.get()) && lilv_node_is_int (micro.get()));
    EXPECT_EQ (lilv_node_as_int (minor.get()), 2);
    EXPECT_EQ (lilv_node_as_int (micro.get()), 0);
}
