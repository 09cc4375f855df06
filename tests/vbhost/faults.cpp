// Failing calls injected into the add-in's tool runs, as the IDE can make them fail: the Nth
// call of the add-in into the host
// - raises a VB error through EXCEPINFO (DISP_E_EXCEPTION, scode 0x800A0000 | number),
// - returns RPC_E_DISCONNECTED, as an object whose server went away,
// - faults inside the host, as a call through a released object's freed memory would (an
//   access violation in the IDE's code, under the add-in's structured-exception guard),
// - hands back a text through a bad pointer (an access violation in the add-in's own code
//   reading it),
// for N over the whole run of each tool (every N at the start, sampled after). After each: the
// host process is alive (this scenario goes on), the run either completed as a clean run does
// or showed exactly one error box, every module holds its text before the run, every object the
// host handed to the add-in came back, and the next run works. Then the add-in is disconnected
// inside one of its calls at random points of a run: the run completes and nothing is lost.
//
// A watchdog stops the process when a run takes longer than ten times its measured time.
#include "faults.h"
#include "watchdog.h"

#include "comhost/dispatch.h"
#include "filehost/fileproject.h"
#include "text/win32/utf16.h"
#include "vbide/vberror.h"

#include "tolvane_h.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace vbhost {

namespace {

using tolvane::wideToUtf8;
using tolvane::addin::Bstr;

enum class Fault { VBError, Disconnected, Released, BadText };
constexpr Fault kFaults[] = {Fault::VBError, Fault::Disconnected, Fault::Released, Fault::BadText};
std::wstring tr(const std::string &ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

const char *faultName(Fault f)
{
    switch (f) {
    case Fault::VBError: return "VB error";
    case Fault::Disconnected: return "RPC_E_DISCONNECTED";
    case Fault::Released: return "released object";
    case Fault::BadText: return "bad text pointer";
    }
    return "";
}

// Seconds of the slowest run of each tool (clean, failing and undone, or disconnected) inside the
// add-in on the generated project of 10,000 lines, measured under Wine 8 on a 2-core machine
// while other builds ran on it (number 0.623, unnumber 0.675, stack 0.395, count 0.119, unused
// 0.246; unloaded, each was 0.13 s or less), rounded up to 0.1 s: no run may take ten times as
// long.
const std::map<std::wstring, double> kMeasuredSeconds = {
    {L"number", 0.7}, {L"unnumber", 0.7}, {L"stack", 0.4}, {L"count", 0.2}, {L"unused", 0.3},
};

struct RunResult {
    HRESULT hr = E_FAIL;
    std::string report;
    double seconds = 0;
    long calls = 0;
    bool injected = false; ///< the injection was reached
};

// The hook's view of a call: its index in the run (1-based), the call's result and error
// information, and the add-in (for a disconnection inside the call). True: the call ends with hr.
using Inject = std::function<bool(long call, VARIANT *result, EXCEPINFO *excep, HRESULT &hr,
                                  IDTExtensibility2 *addIn)>;

// A report to compare with another: the count of calls left out, and each {time} (hh:mm:ss)
// as "TIME".
std::string withoutInvokes(const std::string &report)
{
    std::string out;
    for (std::size_t start = 0; start < report.size();) {
        std::size_t end = report.find('\n', start);
        if (end == std::string::npos)
            end = report.size();
        std::string line = report.substr(start, end - start);
        for (std::size_t i = 0; i + 8 <= line.size(); ++i) {
            auto digit = [&](std::size_t k) { return line[i + k] >= '0' && line[i + k] <= '9'; };
            if (digit(0) && digit(1) && line[i + 2] == ':' && digit(3) && digit(4) &&
                line[i + 5] == ':' && digit(6) && digit(7))
                line.replace(i, 8, "TIME");
        }
        if (line.rfind("invokes\t", 0) != 0)
            out += line + "\n";
        start = end + 1;
    }
    return out;
}

long boxesIn(const std::string &report, const std::string &title)
{
    long n = 0;
    const std::string prefix = "box\t" + title;
    for (std::size_t at = report.find(prefix); at != std::string::npos;
         at = report.find(prefix, at + 1))
        if (at == 0 || report[at - 1] == '\n')
            ++n;
    return n;
}

class FaultRuns {
public:
    FaultRuns(HostState &state, const std::filesystem::path &project, const FaultHooks &hooks)
        : m_state(state), m_project(project), m_hooks(hooks)
    {
        reload();
    }

    // A whole connection around one RunTool, every object released after it.
    RunResult run(const std::wstring &tool, const Inject &inject = nullptr)
    {
        RunResult result = runOnce(tool, inject);
        m_slowest = std::max(m_slowest, result.seconds);
        return result;
    }
    // The slowest run since the last call.
    double takeSlowest() { return std::exchange(m_slowest, 0.0); }

private:
    RunResult runOnce(const std::wstring &tool, const Inject &inject)
    {
        RunResult result;
        ComPtr<IDispatch> vbe = ComPtr<IDispatch>::adopt(makeVBE(m_state));
        ComPtr<IDTExtensibility2> ext = m_hooks.create();
        SAFEARRAY *custom = nullptr;
        if (!ext)
            return result;
        ext->OnConnection(vbe.get(), 0, nullptr, &custom);
        ComPtr<_ConnectTools> tools;
        ext->QueryInterface(IID__ConnectTools, reinterpret_cast<void **>(tools.put()));
        const long first = m_state.invokes;
        if (inject)
            m_state.beforeCall = [&](VARIANT *r, EXCEPINFO *e, HRESULT &hr) {
                bool ended = inject(m_state.invokes - first, r, e, hr, ext.get());
                return ended;
            };
        Bstr name(tool), none(L"");
        BSTR report = nullptr;
        const double limit = 10 * kMeasuredSeconds.at(tool);
        m_watchdog.arm(limit, "RunTool " + wideToUtf8(tool));
        auto started = std::chrono::steady_clock::now();
        result.hr = tools ? tools->RunTool(name.get(), none.get(), &report) : E_NOINTERFACE;
        result.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        m_watchdog.disarm();
        m_state.beforeCall = nullptr;
        result.calls = m_state.invokes - first;
        result.report = wideToUtf8(tolvane::addin::bstrView(report));
        SysFreeString(report);
        if (result.seconds > limit)
            m_hooks.check(false, "RunTool " + wideToUtf8(tool) + " took " +
                                     std::to_string(result.seconds) + " s, over ten times " +
                                     std::to_string(kMeasuredSeconds.at(tool)) + " s");
        ext->OnDisconnection(0, &custom);
        tools.reset();
        ext.reset();
        vbe.reset();
        return result;
    }

public:
    // Every component's bytes as they would be saved now.
    std::map<std::string, std::string> files()
    {
        std::map<std::string, std::string> out;
        auto &components = m_state.model->VBProjects().Item(1).VBComponents();
        for (long i = 1; i <= components.Count(); ++i)
            out[components.Item(i).Name()] = components.Item(i).currentBytes();
        return out;
    }

    // The project read again from its files (nothing of the add-in may hold the old one).
    void reload()
    {
        std::vector<std::string> warnings;
        m_model = tolvane::openProjects({m_project}, warnings);
        m_state.model = m_model.get();
    }

    HostState &state() { return m_state; }

private:
    double m_slowest = 0;
    HostState &m_state;
    std::filesystem::path m_project;
    const FaultHooks &m_hooks;
    std::unique_ptr<tolvane::FileVBE> m_model;
    Watchdog m_watchdog;
};

// The calls to fail in a run of `calls` calls: every one of the first 24, then 36 spread over
// the rest, the last among them.
std::vector<long> sampleCalls(long calls)
{
    std::vector<long> picked;
    for (long n = 1; n <= std::min(calls, 24L); ++n)
        picked.push_back(n);
    const long rest = calls - 24;
    if (rest > 0) {
        const long k = std::min(rest, 36L);
        for (long i = 1; i <= k; ++i)
            picked.push_back(24 + (rest * i + k - 1) / k);
    }
    picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
    return picked;
}

// Fails the call as `fault` says.
bool fail(Fault fault, long n, VARIANT *result, EXCEPINFO *excep, HRESULT &hr)
{
    switch (fault) {
    case Fault::VBError: {
        static const int numbers[] = {57, 9, 91, 7, 5};
        const int number = numbers[n % 5];
        if (excep) {
            *excep = EXCEPINFO{};
            excep->scode = static_cast<SCODE>(0x800A0000u | static_cast<unsigned>(number));
            excep->bstrSource = SysAllocString(L"VBIDE");
            std::wstring text = tolvane::utf8ToWide(tolvane::vbErrorText(number));
            excep->bstrDescription = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        }
        hr = DISP_E_EXCEPTION;
        return true;
    }
    case Fault::Disconnected: hr = RPC_E_DISCONNECTED; return true;
    case Fault::BadText:
        if (result) {
            // A text whose memory is not there: the add-in faults reading it.
            result->vt = VT_BSTR;
            result->bstrVal = reinterpret_cast<BSTR>(static_cast<ULONG_PTR>(0x40));
            hr = S_OK;
            return true;
        }
        [[fallthrough]]; // a call without a result: the released object instead
    case Fault::Released: {
        // The object's memory is gone: the call faults inside the host.
        volatile ULONG_PTR freedAddress = 0x18;
        *reinterpret_cast<volatile int *>(freedAddress) = 0;
        return false;
    }
    }
    return false;
}

struct Row {
    std::string tool;
    long calls = 0;
    long injected = 0;
    long completed = 0; ///< the fault absorbed: the run completed as a clean run
    long trapped = 0;   ///< ended in the tool's error trap: one box, modules as before
    long returned = 0;  ///< the error came back from RunTool itself, nothing changed
    long faults = 0;    ///< of the injected, processor faults under the guard
    long disconnects = 0;
    long failed = 0;
    double slowest = 0; ///< seconds, of every run of the tool
};

} // namespace

void faultScenario(HostState &state, const std::filesystem::path &project, const FaultHooks &hooks)
{
    FaultRuns runs(state, project, hooks);
    const std::map<std::string, std::string> before = runs.files();
    std::vector<Row> rows;
    std::mt19937 random(22);
    long guardedFaults = 0;
    for (const wchar_t *tool : {L"number", L"unnumber", L"stack", L"count", L"unused"}) {
        Row row;
        row.tool = wideToUtf8(tool);
        // The clean run: its report and files are what a run that absorbed a fault gives.
        RunResult clean = runs.run(tool);
        const std::string cleanReport = withoutInvokes(clean.report);
        const std::map<std::string, std::string> cleanFiles = runs.files();
        row.calls = clean.calls;
        hooks.check(SUCCEEDED(clean.hr) && clean.report.find("completed\t1") != std::string::npos,
                    row.tool + ": the clean run completes (" + std::to_string(clean.calls) +
                        " calls, " + std::to_string(clean.seconds) + " s)");
        runs.reload();
        auto fails = [&](bool ok, const std::string &what) {
            if (!ok) {
                ++row.failed;
                hooks.check(false, row.tool + ": " + what);
            }
        };
        const std::vector<long> picks = sampleCalls(clean.calls);
        for (std::size_t i = 0; i < picks.size(); ++i) {
            const long n = picks[i];
            const Fault fault = kFaults[i % 4];
            bool reached = false;
            RunResult r = runs.run(tool, [&](long call, VARIANT *result, EXCEPINFO *excep,
                                             HRESULT &hr, IDTExtensibility2 *) {
                if (call != n)
                    return false;
                reached = true;
                return fail(fault, n, result, excep, hr);
            });
            const std::string at = "call " + std::to_string(n) + " " + faultName(fault);
            ++row.injected;
            if (fault == Fault::Released || fault == Fault::BadText)
                ++row.faults;
            fails(reached, at + ": the injected call was made");
            fails(state.liveObjects == 0,
                  at + ": every object released (" + std::to_string(state.liveObjects) + " left)");
            const bool completed = r.report.find("completed\t1") != std::string::npos;
            const std::map<std::string, std::string> after = runs.files();
            if (FAILED(r.hr)) {
                ++row.returned;
                fails(after == before, at + ": an error from RunTool left the modules as before");
            } else if (completed) {
                ++row.completed;
                fails(withoutInvokes(r.report) == cleanReport && after == cleanFiles,
                      at + ": a run that completed is a clean run:\n" + r.report);
            } else {
                ++row.trapped;
                fails(boxesIn(r.report, "") == 1 && boxesIn(r.report, "Erro") == 1,
                      at + ": exactly one error box:\n" + r.report);
                fails(after == before, at + ": every module holds its text before the run");
            }
            // The next run works, and gives the clean run's files (from the files as read: a
            // run that completed has changed them).
            if (completed)
                runs.reload();
            RunResult next = runs.run(tool);
            fails(SUCCEEDED(next.hr) && withoutInvokes(next.report) == cleanReport &&
                      runs.files() == cleanFiles,
                  at + ": the next run works");
            runs.reload();
        }
        guardedFaults += row.faults;
        // Disconnected inside one of the run's calls, at random points: the run completes on the
        // references it holds, and nothing is lost.
        std::uniform_int_distribution<long> anyCall(1, std::max(1L, clean.calls));
        for (int k = 0; k < 4; ++k) {
            const long n = anyCall(random);
            SAFEARRAY *custom = nullptr;
            RunResult r = runs.run(
                tool, [&](long call, VARIANT *, EXCEPINFO *, HRESULT &, IDTExtensibility2 *addIn) {
                    if (call == n)
                        addIn->OnDisconnection(1, &custom); // the user unloaded the add-in
                    return false;
                });
            ++row.disconnects;
            const std::string at = "disconnected at call " + std::to_string(n);
            fails(SUCCEEDED(r.hr) && withoutInvokes(r.report) == cleanReport &&
                      runs.files() == cleanFiles,
                  at + ": the run completes as a clean run:\n" + r.report);
            fails(state.liveObjects == 0, at + ": every object released");
            runs.reload();
        }
        row.slowest = runs.takeSlowest();
        hooks.check(row.failed == 0, row.tool + ": " + std::to_string(row.injected) +
                                         " failing calls and " + std::to_string(row.disconnects) +
                                         " disconnections survived");
        rows.push_back(row);
    }
    // Each processor fault was reported to the trace log by the guard.
    const std::string log = hooks.traceLog();
    long traced = 0;
    for (std::size_t at = log.find("structured exception: "); at != std::string::npos;
         at = log.find("structured exception: ", at + 1))
        ++traced;
    hooks.check(traced == guardedFaults, "the trace log names each processor fault (" +
                                             std::to_string(traced) + " of " +
                                             std::to_string(guardedFaults) + ")");
    std::printf("fault table: tool | calls in a run | failing calls injected | completed | "
                "error box, undone | error returned | processor faults | disconnections | "
                "failed checks | slowest run (s) | measured (s)\n");
    for (const Row &r : rows)
        std::printf("fault table: %s | %ld | %ld | %ld | %ld | %ld | %ld | %ld | %ld | %.3f | "
                    "%.3f\n",
                    r.tool.c_str(), r.calls, r.injected, r.completed, r.trapped, r.returned,
                    r.faults, r.disconnects, r.failed, r.slowest, kMeasuredSeconds.at(tr(r.tool)));
    std::fflush(stdout);
}

} // namespace vbhost
