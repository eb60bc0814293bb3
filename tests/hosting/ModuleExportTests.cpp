// What the built plug-in modules export, read from their dynamic symbol tables: exactly the entry
// points that hosts look up. Any further name could be bound by another module in the same host
// process that exports it too, or bind that module's code to ours.

#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
    /** The symbols that a 64-bit ELF shared object defines and exports. Empty if the file is not
        one or cannot be read.
    */
    std::set<std::string> exportedSymbols (const char* path)
    {
        std::ifstream stream (path, std::ios::binary);
        const std::vector<char> file { std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>() };
        std::set<std::string> result;

        const auto fits = [&file] (uint64_t offset, uint64_t size) { return offset <= file.size() && size <= file.size() - offset; };

        Elf64_Ehdr header {};
        if (! fits (0, sizeof (header)))
            return result;

        std::memcpy (&header, file.data(), sizeof (header));
        if (std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
            || ! fits (header.e_shoff, (uint64_t) header.e_shnum * sizeof (Elf64_Shdr)))
            return result;

        std::vector<Elf64_Shdr> sections (header.e_shnum);
        std::memcpy (sections.data(), file.data() + header.e_shoff, sections.size() * sizeof (Elf64_Shdr));

        for (const auto& section : sections)
        {
            if (section.sh_type != SHT_DYNSYM || section.sh_link >= sections.size())
                continue;

            const auto& names = sections[section.sh_link];
            if (! fits (section.sh_offset, section.sh_size) || ! fits (names.sh_offset, names.sh_size))
                return result;

            for (uint64_t at = section.sh_offset; at + sizeof (Elf64_Sym) <= section.sh_offset + section.sh_size; at += sizeof (Elf64_Sym))
            {
                Elf64_Sym symbol {};
                std::memcpy (&symbol, file.data() + at, sizeof (symbol));
                const auto binding = ELF64_ST_BIND (symbol.st_info);

                if (symbol.st_shndx != SHN_UNDEF && binding != STB_LOCAL && symbol.st_name < names.sh_size)
                    result.insert (std::string (file.data() + names.sh_offset + symbol.st_name));
            }
        }

        return result;
    }

    struct Module
    {
        const char* format;
        const char* path;
        std::set<std::string> entryPoints;
    };

    // VST3 on Linux: the factory and the module's entry and exit. LV2: the plug-in's descriptor and
    // its editor's (the editor lives in the same shared object); JUCE's manifest tool reaches its
    // turtle writer through the plug-in's descriptor. CLAP: its entry structure.
    const Module modules[] = {
        { "VST3", QUORVELLE_VST3_MODULE, { "GetPluginFactory", "ModuleEntry", "ModuleExit" } },
        { "LV2", QUORVELLE_LV2_MODULE, { "lv2_descriptor", "lv2ui_descriptor" } },
        { "CLAP", QUORVELLE_CLAP_MODULE, { "clap_entry" } },
    };
}

TEST (ModuleExports, EachModuleExportsExactlyItsFormatsEntryPoints)
{
    for (const auto& module : modules)
    {
        SCOPED_TRACE (module.format);
        EXPECT_EQ (exportedSymbols (module.path), module.entryPoints);

        // And a host's loader finds them.
        void* handle = dlopen (module.path, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (handle, nullptr) << dlerror();

        for (const auto& name : module.entryPoints)
            EXPECT_NE (dlsym (handle, name.c_str()), nullptr) << name;

        dlclose (handle);
    }
}
