/// \file The one error type of the object model and the tools: a VB error number and its text.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace tolvane {

/// Well-known VB run-time error numbers raised by the object model.
enum VBErrorNumber : int {
    vbErrInvalidCall = 5,    ///< "Chamada de procedimento ou argumento inválido"
    vbErrOverflow = 6,       ///< "Estouro"
    vbErrSubscript = 9,      ///< "Subscrito fora do intervalo"
    vbErrSubNotDefined = 35, ///< "Sub ou Function não definida"
    /// The VBA editor's "the project is protected": what touching a locked project's
    /// components raises.
    vbErrProjectProtected = 50289,
};

/// The standard Portuguese message text (UTF-8) of a VB error number; a generic text for a
/// number without one.
std::string vbErrorText(int number);

/// {error} of the error traps, the one text every trap shows for the failure that ended a run:
/// the description of a VB error, the standard text of error 7 ("out of memory") for an
/// allocation that failed, the exception's own text for any other failure.
std::string errorText(const std::exception &error);
/// The same for a failure kept to be shown once the run has let go of its busy cursor; the
/// generic text for a failure that is no std::exception.
std::string errorText(const std::exception_ptr &error);

/// An error raised by the object model or a tool (Err.Number and Err.Description). The
/// description is UTF-8 and is what the tools' error traps show as {error}.
class VBError : public std::runtime_error {
public:
    explicit VBError(int number);
    VBError(int number, std::string description);

    int number() const { return m_number; }
    const std::string &description() const { return m_description; }

private:
    int m_number;
    std::string m_description;
};

} // namespace tolvane
