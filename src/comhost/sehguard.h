/// \file A guard around the add-in's calls into the IDE or the system with pointers it was
/// handed: a processor fault inside such a call (an access violation through a released object
/// or a bad pointer, an illegal instruction, a division by zero) ends the call with a VBError
/// that the tool's error trap shows and the trace log records, instead of taking the IDE and
/// its user's unsaved code down.
///
/// How, without __try/__except (MinGW-w64 GCC has neither):
/// - i686: frame-based SEH, as the IDE's own code uses it. The guard links an exception
///   registration record (next, handler) into the thread's chain at FS:[0], in its own stack
///   frame, for the time of the call. The system asks the handlers from the innermost out, so
///   the IDE's own handlers inside the call see the fault first and may handle it; only a fault
///   nobody inside handled reaches ours. Ours then unwinds to its frame with RtlUnwind (the
///   termination handlers of the frames in between run, and their records leave the chain) and
///   resumes at the recovery point saved with __builtin_setjmp, where the record is unlinked.
/// - x86_64: table-based SEH. The call goes through a small assembly function whose unwind
///   information names our handler (.seh_handler ..., @except), as a __try block's function
///   would; the IDE's handlers inside the call again come first, and ours unwinds with
///   RtlUnwindEx to a label inside that function.
/// Neither touches process-wide state: no vectored handler, no unhandled-exception filter.
/// The frames between the guard and the fault are left without running their C++ destructors
/// (GCC's personality runs no cleanups for a foreign exception), so a guard stands right around
/// the foreign call, where those frames are the IDE's, and the one fault of our own it covers is
/// the reading of what the call handed back.
///
/// The guarded function must not throw (a C++ exception crossing the i686 record would leave it
/// linked): guardedCall() catches inside and rethrows outside.
#pragma once

#include <windows.h>

#include <exception>
#include <string>
#include <utility>

namespace tolvane::addin {

/// A processor fault ended a guarded call.
struct StructuredFault {
    DWORD code = 0;            ///< EXCEPTION_ACCESS_VIOLATION ...
    void *address = nullptr;   ///< the faulting instruction
    ULONG_PTR dataAddress = 0; ///< for an access violation: the address read or written
    bool write = false;        ///< for an access violation: a write
};

/// Runs fn(context). Returns true when it returned; false when a processor fault ended it, with
/// `fault` filled in. fn must not throw.
bool sehCall(void (*fn)(void *), void *context, StructuredFault &fault) noexcept;

/// The VBError for a fault in the call named `what` ("CodeModule.ReplaceLine"): VB's "Internal
/// error" (51) with the fault's code and addresses; the trace log gets the same line.
[[noreturn]] void throwStructuredFault(const StructuredFault &fault, const char *what);

/// Runs f() under the guard; a processor fault becomes throwStructuredFault(what), an exception
/// of f's passes through.
template <typename F>
void guardedCall(const char *what, F &&f)
{
    struct Call {
        F *f;
        std::exception_ptr error;
        static void run(void *self) noexcept
        {
            auto *call = static_cast<Call *>(self);
            try {
                (*call->f)();
            } catch (...) {
                call->error = std::current_exception();
            }
        }
    } call{&f, nullptr};
    StructuredFault fault;
    if (!sehCall(&Call::run, &call, fault))
        throwStructuredFault(fault, what);
    if (call.error)
        std::rethrow_exception(call.error);
}

} // namespace tolvane::addin
