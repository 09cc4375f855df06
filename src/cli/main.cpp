// tolvane: the command line over the VB6 maintenance tools.
#include "cli/cli.h"

#include "tolvane_revision.h"

int tolvane::cli::runMain(int argc, char **argv)
{
    int exitCode = ExitOk;
    // When handleRegistrationArgument reports the arguments as handled, the run ends with the
    // exitCode it set, and CLI11 never parses the command line.
    if (handleRegistrationArgument(argc, argv, exitCode))
        return exitCode;

    CLI::App app{"tolvane: line numbering, unused declarations, Quorvel stack check and line count "
                 "for VB6 projects (.vbp, .vbg, folders or module files)."};
    // The version, then the source revision the program was built from (git describe).
    app.set_version_flag("--version", std::string("tolvane ") + TOLVANE_VERSION +
                                          "\nsource revision: " TOLVANE_REVISION);
    // Exactly one subcommand must be given, so a bare "tolvane" or two commands together is a
    // parse error.
    app.require_subcommand(1);
    app.footer("Exit status: 0 done; 1 --check found something; 2 bad usage, bad input or a file "
               "that could not be saved (nothing written); 3 a tool's error trap ended the run "
               "(nothing written).\nSource files are read and written in Windows-1252 and keep "
               "their line ends; output is UTF-8.\nRun 'tolvane COMMAND --help' for a command's "
               "options.\n");
    // Each register call keeps a reference to exitCode, so the callback of the subcommand that
    // runs writes its result there.
    registerCount(app, exitCode);
    registerNumbering(app, exitCode);
    registerStack(app, exitCode);
    registerUnused(app, exitCode);
    registerGui(app, exitCode);
#ifdef _WIN32
    registerAddInCommands(app, exitCode);
    registerDoctorCommand(app, exitCode);
#endif
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        // app.exit prints the help, the version or the parse error; --help and --version give 0
        // and end as ExitOk, and any real parse error ends as ExitBadInput.
        int code = app.exit(e);
        return code == 0 ? ExitOk : ExitBadInput;
    }
    // This is the value the chosen subcommand's callback stored.
    return exitCode;
}

#ifndef _WIN32
int main(int argc, char **argv)
{
    return tolvane::cli::runMain(argc, argv);
}
#endif
