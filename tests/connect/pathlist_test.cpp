// Adding the install folder to a PATH and taking it out again: every other entry comes back as
// it was, an entry already there is not doubled, and only entries naming the folder go.
#include "connect/pathlist.h"

#include <gtest/gtest.h>

namespace {

using tolvane::pathListWith;
using tolvane::pathListWithout;

constexpr const char *kDir = R"(C:\Program Files\Tolvane)";

TEST(PathList, AddsOnceAndRemovesOnlyItsOwnEntry)
{
    struct Case {
        const char *before, *added, *removed; // removed: after the removal of the added list
    };
    const Case cases[] = {
        {"", kDir, ""},
        {R"(C:\A)", R"(C:\A;C:\Program Files\Tolvane)", R"(C:\A)"},
        {R"(C:\A;)", R"(C:\A;C:\Program Files\Tolvane)", R"(C:\A)"},
        // Empty entries and odd spellings of other folders are kept byte for byte.
        {R"(C:\A;;%SystemRoot%\x ; "D:\B;C")",
         R"(C:\A;;%SystemRoot%\x ; "D:\B;C";C:\Program Files\Tolvane)",
         R"(C:\A;;%SystemRoot%\x ; "D:\B;C")"},
    };
    for (const Case &c : cases) {
        auto added = pathListWith(c.before, kDir);
        ASSERT_TRUE(added) << c.before;
        EXPECT_EQ(*added, c.added);
        auto removed = pathListWithout(*added, kDir);
        ASSERT_TRUE(removed) << *added;
        EXPECT_EQ(*removed, c.removed);
    }
}

TEST(PathList, FolderAlreadyThereInAnySpelling)
{
    for (const char *list :
         {R"(C:\A;C:\Program Files\Tolvane;C:\B)", R"(c:\program files\tolvane\)",
          R"(C:\A;"C:\Program Files\Tolvane")", R"(C:/Program Files/Tolvane/;C:\B)"}) {
        EXPECT_FALSE(pathListWith(list, kDir)) << list;
        EXPECT_TRUE(pathListWithout(list, kDir)) << list;
    }
    EXPECT_EQ(
        *pathListWithout(R"(C:\A;C:\Program Files\Tolvane;C:\B;c:\program files\tolvane)", kDir),
        R"(C:\A;C:\B)");
    // A folder whose name only starts like ours, or a sub-folder, is another folder.
    for (const char *list :
         {R"(C:\Program Files\Tolvane2)", R"(C:\Program Files\Tolvane\bin)", R"(C:\Program Files)"})
        EXPECT_FALSE(pathListWithout(list, kDir)) << list;
    EXPECT_FALSE(pathListWithout("", kDir));
    EXPECT_FALSE(pathListWith(R"(C:\)", R"(c:\)"));
}

TEST(PathList, EntriesWithVariablesNameTheFolderTheyExpandTo)
{
    // A user's PATH is stored unexpanded ("%LOCALAPPDATA%\..."): such an entry naming the
    // install folder counts as the folder, and only it goes at the uninstall.
    const std::string dir = R"(C:\Users\ana\AppData\Local\Programs\Tolvane)";
    auto expand = [](std::string_view entry) {
        std::string text(entry);
        const std::string var = "%LOCALAPPDATA%";
        if (auto at = text.find(var); at != std::string::npos)
            text.replace(at, var.size(), R"(C:\Users\ana\AppData\Local)");
        return text;
    };
    const std::string list = R"(%USERPROFILE%\bin;%LOCALAPPDATA%\Programs\Tolvane)";
    EXPECT_FALSE(tolvane::pathListWith(list, dir, expand));
    EXPECT_EQ(*tolvane::pathListWithout(list, dir, expand), R"(%USERPROFILE%\bin)");
    EXPECT_TRUE(tolvane::pathListWith(list, dir)) << "compared as written without an expander";
}

} // namespace
