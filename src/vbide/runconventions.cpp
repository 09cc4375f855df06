/*
 * Formats the current local time as 24-hour "hh:mm:ss" for log lines, with each platform's
 * reentrant local-time call.
 */
#include "vbide/runconventions.h"

#include <ctime>

namespace tolvane {

std::string RunConventions::timeText()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%H:%M:%S", &local);
    return buffer;
}

} // namespace tolvane
