// Opening real and generated projects and rendering them again gives back every byte.
#include "host/fileproject.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace tolvane {
namespace {

// Opens the project and checks every component of every project (indices start at 1): its rendered
// bytes must equal the file on disk, it must have at least one line, at least one component must
// exist, and nothing may count as changed just by opening.
void expectByteIdentical(const fs::path &projectPath)
{
    std::vector<std::string> warnings;
    auto vbe = openProjects({projectPath}, warnings);
    // The message after << is only built when the check fails, so front() is only called on a
    // non-empty list.
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    long components = 0;
    for (long p = 1; p <= vbe->VBProjects().Count(); ++p) {
        auto &list = vbe->VBProjects().Item(p).VBComponents();
        for (long c = 1; c <= list.Count(); ++c, ++components) {
            auto &component = list.Item(c);
            std::ifstream in(component.path(), std::ios::binary);
            // Binary mode keeps CRLF and Windows-1252 bytes untranslated for the comparison.
            std::string disk((std::istreambuf_iterator<char>(in)), {});
            EXPECT_EQ(component.currentBytes(), disk) << component.path();
            EXPECT_GT(component.CodeModule().CountOfLines(), 0) << component.path();
        }
    }
    EXPECT_GT(components, 0);
    EXPECT_TRUE(vbe->changedComponents().empty());
}

TEST(RoundTrip, SampleProject)
{
    fs::path examples = fs::path(TOLVANE_SOURCE_DIR) / "examples";
    if (!fs::exists(examples / "Vendas"))
        GTEST_SKIP() << "no sample project";
    expectByteIdentical(examples / "Vendas");
}

TEST(RoundTrip, GeneratedProject)
{
    fs::path generator = fs::path(TOLVANE_CLI_PATH).parent_path() / "gen_vbproject";
    if (!fs::exists(generator))
        GTEST_SKIP() << "generator not built";
    // The process id keeps concurrent test runs from sharing one output folder.
    fs::path out = fs::temp_directory_path() / ("tolvane-roundtrip-" + std::to_string(::getpid()));
    std::string command = generator.string() + " --lines 30000 --out " + out.string() + " > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    expectByteIdentical(out);
    // Reached even when the comparisons fail, since they use EXPECT; a failed generator run
    // returns earlier through ASSERT.
    fs::remove_all(out);
}

} // namespace
} // namespace tolvane
