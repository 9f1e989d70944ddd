// What other programs hand the tracker: host signals (a JSON object, or one per line), Claude
// Code's settings file and hook calls, desktop entries and the X11 and /proc bytes the Linux host
// reads. Nothing throws, and connecting hooks always leaves exactly ours, which disconnecting takes
// away again.
#include "support/fuzz_support.h"

#include "platform/linux/tracker_signals/tracker_signal_reading.h"
#include "services/desktop_tracker/claude_code_hooks.h"
#include "services/desktop_tracker/tracker_engine.h"
#include "services/desktop_tracker/tracker_signals.h"

#include <nlohmann/json.hpp>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tolvik;
    const QByteArray bytes = fuzz::bytes(data, size);

    int ids = 0;
    TrackerEngine engine([&ids] { return QStringLiteral("fuzz-%1").arg(++ids); }, [](const TrackerBlock&) {},
                         [](const QString&, Instant, const std::optional<QString>&, const std::optional<QString>&, const QString&) {},
                         [](const QString&, const TrackerResource&, Instant, Instant) {}, [](const QString&, const QString&, Instant) {},
                         TrackerPrivacy(TrackerRules(), {}, TrackerOwn()));
    Instant at = Instant::fromSeconds(1735689600);
    for (const QByteArray& line : bytes.split('\n')) {
        const Json signal = Json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
        if (signal.is_discarded())
            continue;
        at = at.plusMillis(1000);
        for (const bool hooks : {false, true})
            (void)applyTrackerSignal(engine, signal, at, hooks);
        (void)trackerWindowsOf(signal);
        (void)TrackerNative::installedAppsOf(signal);
        engine.tick(at);
    }
    (void)engine.takeRequests();

    const Json settings = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!settings.is_discarded() && settings.is_object()) {
        const QString token = QStringLiteral("0123456789abcdef0123456789abcdef");
        (void)claudeCodeConnected(settings);
        (void)claudeCodeHooksCurrent(settings, token);
        const Json connected = connectClaudeCode(settings, token);
        if (!claudeCodeConnected(connected) || !claudeCodeHooksCurrent(connected, token))
            fuzz::fail("connecting leaves exactly our hooks", QString::fromStdString(connected.dump()));
        const Json disconnected = disconnectClaudeCode(connected);
        if (claudeCodeConnected(disconnected))
            fuzz::fail("disconnecting takes our hooks away", QString::fromStdString(disconnected.dump()));
        if (disconnected != disconnectClaudeCode(settings))
            fuzz::fail("a connect and disconnect leave what a disconnect leaves", QString::fromStdString(disconnected.dump()));
        (void)connected.dump(2, ' ', false, Json::error_handler_t::replace);
    }
    const qsizetype slash = bytes.indexOf('\n');
    const QString rest = QString::fromUtf8(slash < 0 ? bytes : bytes.first(slash));
    (void)parseClaudeCodeHook(rest, slash < 0 ? QByteArray() : bytes.mid(slash + 1), at,
                              QStringLiteral("0123456789abcdef0123456789abcdef"));
    (void)parseClaudeCodeHook(QStringLiteral("0123456789abcdef0123456789abcdef/start"), bytes, at,
                              QStringLiteral("0123456789abcdef0123456789abcdef"));

    (void)tracker_reading::desktopEntryOf(bytes);
    if (const std::optional<QString> klass = tracker_reading::classOfWmClass(bytes))
        (void)tracker_reading::appIdForClass(*klass);
    const QString title = tracker_reading::titleOfProperty(bytes);
    (void)tracker_reading::isPrivateTitle(title);
    if (tracker_reading::cardinalsOf(bytes).size() != size_t(bytes.size() / 4))
        fuzz::fail("every whole 32-bit value is read", QString::number(bytes.size()));
    (void)tracker_reading::procStatOf(bytes);
    return 0;
}
