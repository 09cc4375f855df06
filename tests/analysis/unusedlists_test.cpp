// The table of the unused lists that the search, the result window and the reports go through.
#include "analysis/unusedlists.h"

#include <gtest/gtest.h>

#include <set>

namespace tolvane {
namespace {

// A row found by its scope and kind is that row, and every list of AddIn belongs to exactly
// one row: a list left out would never be searched, cleared or shown.
TEST(UnusedLists, EveryListOnceAndFoundByScopeAndKind)
{
    AddIn addIn;
    std::set<const std::vector<DeclEntry> *> lists;
    std::set<std::string_view> rules;
    for (const UnusedList &row : kUnusedLists) {
        EXPECT_EQ(&unusedList(row.scope, row.kind), &row) << row.sarifRule;
        lists.insert(&(addIn.*row.declared));
        lists.insert(&(addIn.*row.unused));
        rules.insert(row.sarifRule);
    }
    EXPECT_EQ(lists.size(), 12u);
    EXPECT_EQ(rules.size(), kUnusedLists.size());

    addIn.UnusedModuleConsts.push_back({"K", 3, "modA", ""});
    addIn.UnusedLocalVars.push_back({"X", 9, "modA", "Init"});
    EXPECT_EQ(unusedCount(addIn), 2u);
}

} // namespace
} // namespace tolvane
