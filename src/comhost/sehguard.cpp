// The structured-exception guard: frame-based SEH on i686, table-based on x86_64 (see the
// header for why each).
#include "comhost/sehguard.h"

#include "comhost/trace.h"
#include "vbide/vberror.h"

#include <cstdio>

namespace tolvane::addin {

namespace {

// The faults of the processor (or of the system on its behalf) that a bad pointer or a
// released object can cause. Software exceptions (C++ exceptions, RaiseException of the IDE's
// own) are not ours to take.
bool isProcessorFault(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_PRIV_INSTRUCTION: return true;
    default: return false; // a stack overflow among them: the stack has no room left to recover
    }
}

void describe(const EXCEPTION_RECORD &record, StructuredFault &fault)
{
    fault.code = record.ExceptionCode;
    fault.address = record.ExceptionAddress;
    if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2) {
        fault.write = record.ExceptionInformation[0] == 1;
        fault.dataAddress = record.ExceptionInformation[1];
    }
}

} // namespace

#if defined(__i386__)

namespace {

// An exception registration record (the two words the system reads: next, handler), followed
// by what the guard needs to resume: the recovery point and where to put the fault.
struct GuardFrame {
    GuardFrame *next;
    void *handler;
    void *resume[5]; // __builtin_setjmp's buffer
    StructuredFault *fault;
};

void *chainHead()
{
    void *head;
    asm volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}

void setChainHead(void *head)
{
    asm volatile("movl %0, %%fs:0" : : "r"(head) : "memory");
}

// RtlUnwind(frame, 0, record, 0). RtlUnwind may leave the callee-saved registers changed, so
// they are declared clobbered (and EBP, which may hold the frame, saved by hand).
__attribute__((noinline)) void unwindTo(void *frame, EXCEPTION_RECORD *record)
{
    asm volatile("pushl %%ebp\n\t"
                 "pushl $0\n\t"
                 "pushl %%edx\n\t"
                 "pushl $0\n\t"
                 "pushl %%eax\n\t"
                 "call _RtlUnwind@16\n\t"
                 "popl %%ebp"
                 : "+a"(frame), "+d"(record)
                 :
                 : "ebx", "ecx", "esi", "edi", "memory", "cc");
}

extern "C" EXCEPTION_DISPOSITION __cdecl tolvaneGuardHandler(EXCEPTION_RECORD *record, void *frame,
                                                             CONTEXT *, void *)
{
    // Unwinding on someone else's behalf, or not a fault of ours to take: the system goes on.
    if ((record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) != 0 ||
        !isProcessorFault(record->ExceptionCode))
        return ExceptionContinueSearch;
    auto *guard = static_cast<GuardFrame *>(frame);
    describe(*record, *guard->fault);
    unwindTo(frame, record);
    __builtin_longjmp(guard->resume, 1);
}

} // namespace

bool sehCall(void (*fn)(void *), void *context, StructuredFault &fault) noexcept
{
    GuardFrame guard{};
    guard.handler = reinterpret_cast<void *>(&tolvaneGuardHandler);
    guard.fault = &fault;
    guard.next = static_cast<GuardFrame *>(chainHead());
    if (__builtin_setjmp(guard.resume)) {
        // Back from the handler: RtlUnwind left our record at the head of the chain.
        setChainHead(guard.next);
        return false;
    }
    setChainHead(&guard);
    fn(context);
    setChainHead(guard.next);
    return true;
}

#elif defined(__x86_64__)

extern "C" {
long long tolvaneSehCall(void (*fn)(void *), void *context);
extern char tolvaneSehResume[];
EXCEPTION_DISPOSITION tolvaneSehHandler(EXCEPTION_RECORD *record, void *frame, CONTEXT *context,
                                        DISPATCHER_CONTEXT *dispatch);
}

// tolvaneSehCall(fn, context): calls fn(context) and returns 0, or the fault's code when our
// handler unwound to tolvaneSehResume (RtlUnwindEx puts its return value in RAX). Its unwind
// information names the handler, as a function with a __try block would.
asm(R"(
    .text
    .globl tolvaneSehCall
    .def tolvaneSehCall; .scl 2; .type 32; .endef
    .seh_proc tolvaneSehCall
tolvaneSehCall:
    .seh_handler tolvaneSehHandler, @except
    pushq %rbp
    .seh_pushreg %rbp
    subq $32, %rsp
    .seh_stackalloc 32
    .seh_endprologue
    movq %rcx, %rax
    movq %rdx, %rcx
    callq *%rax
    xorl %eax, %eax
    .globl tolvaneSehResume
tolvaneSehResume:
    nop
    addq $32, %rsp
    popq %rbp
    ret
    .seh_endproc
)");

namespace {
thread_local StructuredFault *t_fault = nullptr;
}

extern "C" EXCEPTION_DISPOSITION tolvaneSehHandler(EXCEPTION_RECORD *record, void *frame,
                                                   CONTEXT *context, DISPATCHER_CONTEXT *dispatch)
{
    if ((record->ExceptionFlags & EXCEPTION_UNWIND) != 0 ||
        !isProcessorFault(record->ExceptionCode) || !t_fault)
        return ExceptionContinueSearch;
    describe(*record, *t_fault);
    RtlUnwindEx(frame, tolvaneSehResume, record,
                reinterpret_cast<void *>(static_cast<ULONG_PTR>(record->ExceptionCode)), context,
                dispatch->HistoryTable);
    return ExceptionContinueSearch; // not reached
}

bool sehCall(void (*fn)(void *), void *context, StructuredFault &fault) noexcept
{
    StructuredFault *outer = t_fault;
    t_fault = &fault;
    const long long code = tolvaneSehCall(fn, context);
    t_fault = outer;
    return code == 0;
}

#else
#error "the structured-exception guard knows i686 and x86_64"
#endif

void throwStructuredFault(const StructuredFault &fault, const char *what)
{
    char detail[160];
    if (fault.code == EXCEPTION_ACCESS_VIOLATION)
        std::snprintf(detail, sizeof detail, "código %08lX em %p, %s do endereço %p",
                      static_cast<unsigned long>(fault.code), fault.address,
                      fault.write ? "escrita" : "leitura",
                      reinterpret_cast<void *>(fault.dataAddress));
    else
        std::snprintf(detail, sizeof detail, "código %08lX em %p",
                      static_cast<unsigned long>(fault.code), fault.address);
    // VB's "Internal error": the fault is no error of the code being edited.
    std::string text = std::string("Erro interno na chamada ") + what + " (" + detail + ")";
    trace("structured exception: " + text);
    throw VBError(51, text);
}

} // namespace tolvane::addin
