/// \file The six lists of unused declarations, described once: the scope and kind of what each
/// holds, the result window's tab that shows it, the SARIF rule of its results, and the two
/// lists of the session's AddIn it is made from. What goes through all the lists (the search,
/// the result window, the reports) iterates this table.
#pragma once

#include "vbide/addin.h"

#include <array>
#include <string_view>
#include <vector>

namespace tolvane {

/// Where a declaration can be used from: the whole project (Public and Global in the
/// declarations section), its module (Private and Dim there), its procedure.
enum class DeclScope { Public, Module, Local };
enum class DeclKind { Variable, Constant };

inline constexpr int kScopeCount = 3;

/// The result window has one tab per scope, in this order.
constexpr int tabOf(DeclScope scope)
{
    return static_cast<int>(scope);
}

/// Captions of the result window's tabs (UTF-8).
inline constexpr std::array<std::string_view, kScopeCount> kTabCaptions = {"Projeto", "Módulo",
                                                                           "Rotina"};

struct UnusedList {
    DeclScope scope;
    DeclKind kind;
    /// Id of the SARIF rule its results carry. Results are matched across runs by it: it never
    /// changes once published.
    std::string_view sarifRule;
    /// What the collection found declared, and what of it the search found unused.
    std::vector<DeclEntry> AddIn::*declared;
    std::vector<DeclEntry> AddIn::*unused;

    constexpr int tab() const { return tabOf(scope); }
};

/// By scope, variables before constants: the order the search goes through them and the
/// windows and reports show them in.
inline constexpr std::array<UnusedList, 6> kUnusedLists = {{
    {DeclScope::Public, DeclKind::Variable, "unused-public-variable", &AddIn::PublicVars,
     &AddIn::UnusedPublicVars},
    {DeclScope::Public, DeclKind::Constant, "unused-public-constant", &AddIn::PublicConsts,
     &AddIn::UnusedPublicConsts},
    {DeclScope::Module, DeclKind::Variable, "unused-module-variable", &AddIn::ModuleVars,
     &AddIn::UnusedModuleVars},
    {DeclScope::Module, DeclKind::Constant, "unused-module-constant", &AddIn::ModuleConsts,
     &AddIn::UnusedModuleConsts},
    {DeclScope::Local, DeclKind::Variable, "unused-local-variable", &AddIn::LocalVars,
     &AddIn::UnusedLocalVars},
    {DeclScope::Local, DeclKind::Constant, "unused-local-constant", &AddIn::LocalConsts,
     &AddIn::UnusedLocalConsts},
}};

/// The unused list of a scope and kind.
constexpr const UnusedList &unusedList(DeclScope scope, DeclKind kind)
{
    return kUnusedLists[static_cast<std::size_t>(tabOf(scope) * 2 + (kind == DeclKind::Constant))];
}

/// All the unused entries found, in every list.
inline std::size_t unusedCount(const AddIn &addIn)
{
    std::size_t count = 0;
    for (const UnusedList &list : kUnusedLists)
        count += (addIn.*list.unused).size();
    return count;
}

} // namespace tolvane
