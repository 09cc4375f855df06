// A RunConventions that records what a run shows, for tests.
#pragma once

#include "vbide/runconventions.h"

#include <string>
#include <vector>

namespace tolvane::test {

// One message box as messageBox received it; RecordingRun keeps these in call order.
struct RecordedBox {
    std::string text;
    std::string title;
    MsgIcon icon;
};

// Each override only stores or counts what it gets and shows nothing, so a test reads these fields
// after the run.
class RecordingRun : public RunConventions {
public:
    void setStatus(std::string_view text) override
    {
        status = std::string(text);
        ++statusCalls;
    }
    void beginBusy() override
    {
        ++busyDepth;
        ++busyBegins;
    }
    // Only lowers busyDepth, so paired calls return it to 0 while busyBegins keeps the total.
    void endBusy() override { --busyDepth; }
    void yield() override { ++yields; }
    void messageBox(std::string_view text, std::string_view title, MsgIcon icon) override
    {
        boxes.push_back({std::string(text), std::string(title), icon});
    }
    void appendLog(std::string_view line) override { log.emplace_back(line); }
    void showLog() override { ++logShown; }
    // A fixed time keeps timed log lines the same on every run.
    std::string timeText() override { return "12:34:56"; }

    std::string status;
    long statusCalls = 0;
    int busyDepth = 0;
    int busyBegins = 0;
    long yields = 0;
    int logShown = 0;
    std::vector<RecordedBox> boxes;
    std::vector<std::string> log;
};

} // namespace tolvane::test
