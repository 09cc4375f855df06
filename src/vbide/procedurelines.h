/// \file How a code module's lines divide it into procedures: the structural class of a line
/// (header, End line, comment) and one-line procedures. The object model's procedure table
/// (ProcOfLine, ProcStartLine, ...) rests on these rules, and the tools that edit lines around
/// headers follow the same ones.
#pragma once

#include "vbide/vbide.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane {

/// Structural class of a code line for the procedure table.
enum class LineClass : std::uint8_t { Blank, Comment, Header, End, Other };

/// Class of one line seen on its own; for a header, its name and kind (from this line only).
LineClass classifyLine(std::string_view line, std::string *name = nullptr,
                       ProcKind *kind = nullptr);

/// True when a statement after a colon on the line (outside string literals, before a comment)
/// ends a procedure: "Public Property Get X() As Long: X = m_x: End Property" is a whole
/// procedure on one line, and the next header starts the next procedure.
bool holdsProcedureEnd(std::string_view line);

} // namespace tolvane
