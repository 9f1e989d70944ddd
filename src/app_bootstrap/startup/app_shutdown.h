#pragma once

#include "utils/async/alive_token.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace tolvik {

// The one way the app ends, whatever asked for it (the main window's close, the tray's Quit,
// Ctrl+Q, the desktop session ending, SIGTERM): its steps run once, in order, each waited for,
// then `end` runs (the event loop's exit). `end` also runs at the deadline when a step hangs, so
// the process is gone within it of the ask.
class AppShutdown final : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kDeadlineMs = 2500;

    AppShutdown(Scheduler& scheduler, std::function<void()> end, QObject* parent = nullptr);
    ~AppShutdown() override;

    // Appended after the steps added before; the name is what a failure is logged under.
    void addStep(QString name, std::function<QCoro::Task<void>()> run);
    // Starts it; once begun, later calls change nothing.
    void begin();
    bool begun() const { return _begun; }
    bool ended() const { return _ended; }
    // Runs `begin` on SIGTERM, SIGINT and SIGHUP; a second such signal ends at once.
    void followSignals();

Q_SIGNALS:
    void finished();

private:
    struct Step
    {
        QString name;
        std::function<QCoro::Task<void>()> run;
    };
    [[nodiscard]] QCoro::Task<void> runSteps();
    void finish();
    void signalled();

    Scheduler& _scheduler;
    std::function<void()> _end;
    std::vector<Step> _steps;
    TimerHandle _deadline;
    bool _begun = false;
    bool _ended = false;
    QSocketNotifier* _signals = nullptr;
    AliveToken _alive;
};

} // namespace tolvik
