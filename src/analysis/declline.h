/// \file The reading of one declaration line the analysis and the result window's actions need:
/// where a comment starts, and the declarators of a Dim / Public / Private / Global / Static /
/// Const statement with their positions, so that one name can be removed without touching
/// the others.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

/// Position of the first "'" that is not inside a string literal ("it's" is no comment), or
/// npos. A doubled quote inside a literal ("say ""hi""") stays inside it.
std::size_t commentStart(std::string_view text);

/// One declarator of a declaration statement: "a(1 To 10) As Long", "s$", "MAX = 10".
struct Declarator {
    std::size_t begin = 0; ///< first character, in the raw line
    std::size_t end = 0;   ///< one past the last non-blank character
    std::string name;      ///< the declared name, upper-cased, without a type character
};

/// A declaration statement read from a raw line (a leading line number is allowed).
struct DeclarationLine {
    bool isConst = false; ///< the keywords include Const
    std::vector<Declarator> declarators;
    bool moreStatements = false; ///< a ":" outside literals and comments follows
};

/// Reads `raw` as a declaration: one or more of the keywords Public, Private, Global, Dim,
/// Static, Const, WithEvents (any letter case), then declarators separated by commas outside
/// parentheses and string and date literals, up to a comment, a ":" or the end of the line. Returns nothing
/// when the line is not such a statement (a comment, a blank line, any other statement, an
/// empty declarator).
std::optional<DeclarationLine> readDeclaration(std::string_view raw);

} // namespace tolvane
