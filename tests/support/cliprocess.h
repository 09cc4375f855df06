// Starting the built command line as a child process with its output in files (POSIX only).
#pragma once

#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace tolvane::test {

/// The user "nobody": a test run as root drops to it where file rights must count.
constexpr uid_t kNobody = 65534;

/// Starts tolvane with the arguments in `dir`, its standard output and error going to the
/// files `out` and `err`; as the user nobody when asked. Returns the child's process id. The
/// child exits 125 when it cannot drop to nobody, 126 when it cannot enter `dir`, 127 when
/// tolvane cannot be started.
inline pid_t startCli(const std::filesystem::path &dir, const std::vector<std::string> &arguments,
                      const std::filesystem::path &out, const std::filesystem::path &err,
                      bool asNobody = false)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        if (asNobody &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(125);
        if (::chdir(dir.c_str()) != 0)
            ::_exit(126);
        int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(outFd, STDOUT_FILENO);
        ::dup2(errFd, STDERR_FILENO);
        std::vector<char *> argv{const_cast<char *>(TOLVANE_CLI_PATH)};
        for (const std::string &a : arguments)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(TOLVANE_CLI_PATH, argv.data());
        ::_exit(127);
    }
    return pid;
}

} // namespace tolvane::test
