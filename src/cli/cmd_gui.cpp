// The "gui" command: starts the desktop front end, tolvane-gui, which lives next to this
// binary. The command line itself has no Qt in it.
#include "cli/cli.h"

#include "connect/registration.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace tolvane::cli {

namespace {

struct GuiOptions {
    std::vector<std::string> paths;
    bool external = false;
    TextEncoding encoding = TextEncoding::Ansi;
};

int startGui([[maybe_unused]] const GuiOptions &options)
{
#ifdef _WIN32
    std::fprintf(stderr,
                 "error: the desktop window is not part of the Windows build; in the VB6 IDE "
                 "the tools run as an add-in\n");
    return ExitBadInput;
#else
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        std::fprintf(stderr, "error: cannot find the tolvane binary: %s\n",
                     error.message().c_str());
        return ExitBadInput;
    }
    const std::filesystem::path gui = self.parent_path() / "tolvane-gui";
    std::vector<std::string> args{gui.string()};
    if (options.external)
        args.emplace_back("--external");
    if (options.encoding == TextEncoding::Utf8) {
        args.emplace_back("--encoding");
        args.emplace_back("utf-8");
    }
    args.insert(args.end(), options.paths.begin(), options.paths.end());
    std::vector<char *> argv;
    for (std::string &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(gui.c_str(), argv.data());
    std::fprintf(stderr, "error: cannot start %s: %s\n", gui.c_str(), std::strerror(errno));
    return ExitBadInput;
#endif
}

} // namespace

void registerGui(CLI::App &app, int &exitCode)
{
    auto options = std::make_shared<GuiOptions>();
    CLI::App *cmd = app.add_subcommand(
        "gui", "Open the projects in the desktop window (runs tolvane-gui, built with Qt)");
    cmd->add_option("PATH", options->paths, "a .vbg, .vbp, folder or module files")->required();
    cmd->add_flag("--external", options->external,
                  "connect the add-in as started by another program (main window at once)");
    addEncodingOption(*cmd, options->encoding);
    cmd->callback([options, &exitCode] { exitCode = startGui(*options); });
}

// "tolvane W" (or /W, -W, any letter case) registers the add-in in vbaddin.ini: on Windows in
// the Windows folder; elsewhere in the Wine prefix's ($TOLVANE_WINDOWS_DIR, else
// $WINEPREFIX/drive_c/windows, else ~/.wine/drive_c/windows), as the add-in's own process does
// when started with that argument.
bool handleRegistrationArgument(int argc, char **argv, int &exitCode)
{
    if (argc != 2 || !isRegistrationArgument(argv[1]))
        return false;
#ifdef _WIN32
    exitCode = registerInWindowsFolder();
#else
    const StartupRegistration result = addInStartup(
        argv[1], windowsFolder(), [](std::string_view text, std::string_view, MsgIcon icon) {
            if (icon == MsgIcon::Information)
                std::printf("%.*s\n", static_cast<int>(text.size()), text.data());
            else
                std::fprintf(stderr, "error: %.*s\n", static_cast<int>(text.size()), text.data());
        });
    exitCode = result == StartupRegistration::Registered ? ExitOk : ExitBadInput;
#endif
    return true;
}

} // namespace tolvane::cli
