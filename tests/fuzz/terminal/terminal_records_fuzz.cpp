// The terminal session records (runs, executions, workspaces, timeline events, folders, file
// texts, diffs), the live frames of an execution's topic and the terminal seam fed with them. A
// strictly read key of the wrong type is the only failure (RecordFormatError); a run that reads
// writes back as itself but for its prompt; the seam's counters never go negative and it holds at
// most its limit.
#include "support/fuzz_support.h"

#include "models/common/record_json.h"
#include "models/computers/terminal_answers.h"
#include "models/computers/terminal_run.h"
#include "services/computers/live_gateway.h"
#include "services/computers/terminal_seam.h"
#include "utils/json/json_read.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

namespace {

void terminalFuzzRecords(const tolvik::Json& value)
{
    using namespace tolvik;
    try {
        if (const std::optional<TerminalRun> run = TerminalRun::fromJson(value)) {
            (void)run->label();
            (void)run->latest();
            TerminalRun expected = *run;
            expected.prompt.reset();
            if (TerminalRun::fromJson(run->toJson()) != expected)
                fuzz::fail("a run that does not read back as itself", run->id);
        }
    } catch (const RecordFormatError&) {
    }
    try {
        if (const std::optional<TerminalExecution> execution = TerminalExecution::fromJson(value)) {
            (void)executionStatusLabel(*execution, std::nullopt);
            (void)controllerDeviceLabel(execution->controllerPlatform);
            if (execution->workspace)
                (void)execution->withWorkspace(*execution->workspace).workspace->revision();
            (void)execution->withChange(value);
        }
    } catch (const RecordFormatError&) {
    }
    try {
        if (const std::optional<ExecutionEvent> event = ExecutionEvent::fromJson(value))
            (void)event->description();
        if (value.is_object()) {
            (void)TerminalDiff::fromJson(value).sharedNote();
            (void)TerminalFolder::fromJson(value);
            (void)TerminalFileText::fromJson(value, QStringLiteral("a/b.txt"));
            (void)TerminalCapacityRefusal::fromRefusal(409, QStringLiteral("preferred_computer_at_capacity"),
                                                       QString(), value);
        }
    } catch (const RecordFormatError&) {
    }
}

// Each element of a list is a frame for the seam: relay or loopback by its "via".
void terminalFuzzSeam(const tolvik::Json& value)
{
    using namespace tolvik;
    if (!value.is_array())
        return;
    TerminalSeam seam;
    for (const Json& item : value) {
        const QString kind = JsonRead::text(item, "kind").value_or(QStringLiteral("stdout"));
        const QString data = JsonRead::text(item, "data").value_or(QString());
        const LiveFrame frame{QString(), kind, data, JsonRead::boolean(item, "truncated") == true};
        if (const std::optional<std::pair<int, int>> size = frame.size(); size && (size->first <= 0 || size->second <= 0))
            fuzz::fail("a size frame that is not positive", data);
        const QString via = JsonRead::text(item, "via").value_or(QString());
        if (via == QLatin1String("arm"))
            seam.arm(data);
        else if (via == QLatin1String("loopback"))
            (void)seam.fromLoopback(SeamFrame{kind, data, false});
        else if (via == QLatin1String("back"))
            (void)seam.fallBack();
        else
            (void)seam.fromRelay(SeamFrame{kind, data, frame.truncated});
        if (seam.behind() < 0 || seam.aheadBytes() < 0 || seam.aheadBytes() > TerminalSeam::kHoldLimitBytes)
            fuzz::fail("seam counters out of range", QString::number(seam.behind()));
        if (seam.behind() > 0 && seam.aheadBytes() > 0)
            fuzz::fail("the relay both ahead and behind", QString::number(seam.aheadBytes()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<tolvik::Json> json = tolvik::fuzz::json(data, size);
    if (!json)
        return 0;
    terminalFuzzRecords(*json);
    terminalFuzzSeam(*json);
    return 0;
}
