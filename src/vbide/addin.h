/// \file The state of the add-in's module AddIn, owned by the session (one object, no globals):
/// the current project's key, the component collection of the last analysis and the twelve
/// declaration lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane {

class VBComponents;

/// One declared variable or constant found by the analysis.
struct DeclEntry {
    std::string Identifier;     ///< The declared name, upper-cased (Windows-1252).
    std::int32_t LineIndex = 0; ///< 1-based index of the declaring line in its code module.
    std::string ModuleName;     ///< Name of the component that holds the declaration.
    std::string RoutineName;    ///< Procedure that holds it; empty for public and module entries.

    bool operator==(const DeclEntry &) const = default;
};

struct AddIn {
    std::string CurrentProjectKey;
    /// The component collection saved by the analysis for the result window's actions. Not
    /// owned: it belongs to the project, which outlives the session's use of it.
    VBComponents *ProjectComponents = nullptr;

    std::vector<DeclEntry> PublicVars, ModuleVars, LocalVars;
    std::vector<DeclEntry> PublicConsts, ModuleConsts, LocalConsts;
    std::vector<DeclEntry> UnusedPublicVars, UnusedModuleVars, UnusedLocalVars;
    std::vector<DeclEntry> UnusedPublicConsts, UnusedModuleConsts, UnusedLocalConsts;
};

} // namespace tolvane
