// "tolvane.exe doctor": what this machine really has for the add-in, for a user whose add-in
// does not appear or does not react: VB6 and its extensibility library, Tolvane's registration,
// Office and the VBA editor's add-in lists with the class of each bitness, and each problem with
// the command that mends it. --log turns the add-in's
// interface log on or off for this user.
#include "cli/cli.h"

#include "connect/win32/doctor.h"
#include "filehost/win32/winfile.h"

#include <cstdio>
#include <memory>
#include <string>

#include <windows.h>
#include <objbase.h>

namespace tolvane::cli {

namespace {

using Json = nlohmann::ordered_json;

// Builds the path of a file in tolvane.exe's folder. GetModuleFileNameW fills a buffer of MAX_PATH
// characters, the string is cut to the length it returns, and everything after the last backslash
// or slash is replaced by `name`.
std::wstring besideProgram(const wchar_t *name)
{
    std::wstring path(MAX_PATH, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

// Formats one JSON value as report text. Null shows as "(none)", strings appear bare without
// quotes, booleans as "yes" or "no", and numbers or anything else as their JSON dump.
std::string scalar(const Json &value)
{
    if (value.is_null())
        return "(none)";
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_boolean())
        return value.get<bool>() ? "yes" : "no";
    return value.dump();
}

// The report as indented "name: value" lines, sections first, problems last.
void printText(const Json &value, int depth)
{
    // Indents two spaces per level, so depth 2 gives four spaces.
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    // An object opens a nested section printed one level deeper. An array becomes a single
    // comma-separated line, so ["a", true] prints "name: a, yes".
    for (const auto &[name, item] : value.items()) {
        if (item.is_object()) {
            std::printf("%s%s:\n", indent.c_str(), name.c_str());
            printText(item, depth + 1);
        } else if (item.is_array()) {
            std::string line;
            for (const auto &element : item)
                line += (line.empty() ? "" : ", ") + scalar(element);
            std::printf("%s%s: %s\n", indent.c_str(), name.c_str(), line.c_str());
        } else {
            std::printf("%s%s: %s\n", indent.c_str(), name.c_str(), scalar(item).c_str());
        }
    }
}

// Each element must be an object with string members "problem" and "mend". It prints as "label:
// problem" followed by an indented "mend:" line.
void printFindings(const Json &list, const char *label)
{
    for (const auto &item : list)
        std::printf("%s: %s\n  mend: %s\n", label, item["problem"].get<std::string>().c_str(),
                    item["mend"].get<std::string>().c_str());
}

// COM is started apartment-threaded for diagnose. It is shut down on both the success path and the
// exception path before anything is printed. The exit status is ExitOk when the report's "ready"
// is true, else ExitFound.
int doctor(bool json)
{
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(hr)) {
        std::fprintf(stderr, "error: COM cannot start in this process (0x%08lX)\n",
                     static_cast<unsigned long>(hr));
        return ExitBadInput;
    }
    Json report;
    try {
        addin::DoctorPlaces places;
        places.expectedDll = besideProgram(L"Tolvane.dll");
        // When TOLVANE_WINDOWS_DIR is set and not empty, it replaces the folder the diagnosis uses
        // as the Windows folder. Unset or empty keeps DoctorPlaces' own value.
        if (const wchar_t *dir = _wgetenv(L"TOLVANE_WINDOWS_DIR"); dir && *dir)
            places.windowsFolder = dir;
        report = addin::diagnose(places);
    } catch (const std::exception &e) {
        CoUninitialize();
        std::fprintf(stderr, "error: %s\n", e.what());
        return ExitBadInput;
    }
    CoUninitialize();
    // The report must hold a boolean "ready". This read sits outside the try, so a missing or
    // non-boolean member throws out of doctor.
    const bool ready = report["ready"].get<bool>();
    if (json) {
        std::printf("%s\n", report.dump(2).c_str());
    } else {
        // Text mode prints a copy without the three summary members, so printText shows only the
        // sections. Problems and warnings follow as labelled findings, then one readiness line.
        Json sections = report;
        sections.erase("problems");
        sections.erase("warnings");
        sections.erase("ready");
        printText(sections, 0);
        std::printf("\n");
        printFindings(report["problems"], "problem");
        printFindings(report["warnings"], "warning");
        std::printf(
            "%s\n",
            ready ? "ready: nothing found that keeps the add-in from loading"
                  : "not ready: mend the problems above, then start VB6 or the VBA editor again");
    }
    return ready ? ExitOk : ExitFound;
}

int setLog(const std::string &value)
{
    // "off" stores an empty file name. Any other value is converted to UTF-16 and stored as the
    // log file. A failure to store it is reported and returns ExitBadInput.
    const bool off = value == "off";
    std::wstring file = off ? L"" : win32::fromUtf8(value);
    if (LONG r = addin::setLogSetting(file); r != ERROR_SUCCESS) {
        std::fprintf(stderr, "error: cannot change the add-in's log setting: %s\n",
                     win32::systemMessage(static_cast<DWORD>(r)).c_str());
        return ExitBadInput;
    }
    if (off) {
        std::printf(
            "The add-in's interface log is off (TOLVANE_LOG, when set, still names one).\n");
    } else {
        // The confirmation shows the full path, from a buffer of 2 × MAX_PATH characters. A result
        // of 0 (failure), or one too long for the buffer, falls back to the value as given.
        wchar_t full[MAX_PATH * 2];
        DWORD n = GetFullPathNameW(file.c_str(), MAX_PATH * 2, full, nullptr);
        std::printf(
            "The add-in appends its interface log to %s from the next time VB6 loads it.\n",
            win32::toUtf8(n > 0 && n < MAX_PATH * 2 ? std::wstring(full, n) : file).c_str());
    }
    return ExitOk;
}

} // namespace

void registerDoctorCommand(CLI::App &app, int &exitCode)
{
    // Shared pointers keep the option targets alive until the callback runs after parsing.
    auto json = std::make_shared<bool>(false);
    auto log = std::make_shared<std::string>();
    CLI::App *cmd = app.add_subcommand(
        "doctor",
        "Show what this machine has for the add-in (VB6, its extensibility library, Tolvane's "
        "registration; Office, its bitness and the VBA editor's add-in lists) and how to mend each "
        "problem found. Exit status: 0 ready, "
        "1 problems found, 2 cannot run.");
    cmd->add_flag("--json", *json, "the report as JSON");
    cmd->add_option("--log", *log,
                    "turn the add-in's interface log on (FILE) or off (\"off\") for this user; "
                    "the environment variable TOLVANE_LOG still works")
        ->option_text("FILE|off");
    cmd->callback([json, log, cmd, &exitCode] {
        // When --log is given, only the log setting changes: doctor does not run and --json has no
        // effect.
        exitCode = cmd->count("--log") ? setLog(*log) : doctor(*json);
    });
}

} // namespace tolvane::cli
