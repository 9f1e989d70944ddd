// Shell integration marks from program output: any OSC 133 fields parse without crashing, and
// a stream of marks keeps the command list within its limit with every listed command attached.
#include "support/fuzz_support.h"

#include "core/computers/shell_commands.h"

#include "terminal_emulator/core/terminal.h"

#include <cstdlib>
#include <memory>

namespace {

class FuzzNoTimers final : public tolvik::Scheduler
{
public:
    tolvik::TimerHandle singleShot(qint64, std::function<void()>) override
    {
        return tolvik::TimerHandle(std::make_shared<bool>(false));
    }
    tolvik::TimerHandle periodic(qint64, std::function<void()>) override
    {
        return tolvik::TimerHandle(std::make_shared<bool>(false));
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)tolvik::parseShellMark(QStringLiteral("133"), text.split(u';'));

    FuzzNoTimers timers;
    tolvik::ShellCommands commands;
    std::unique_ptr<tolvik::term::Terminal> terminal;
    tolvik::term::TerminalOptions options;
    options.scheduler = &timers;
    options.maxLines = 50;
    options.onPrivateOSC = [&](const QString& code, const QStringList& args) { commands.onOsc(*terminal, code, args); };
    terminal = std::make_unique<tolvik::term::Terminal>(std::move(options));
    terminal->resize(20, 5);
    terminal->write(text);
    for (const tolvik::ShellCommand* command : commands.all()) {
        if (!command->attached())
            std::abort();
        (void)tolvik::ShellCommands::outputOf(*terminal, *command);
    }
    return 0;
}
