#pragma once

#include "models/time_tracking/tracker_view.h"
#include "platform/window_channel.h"
#include "utils/async/completer.h"
#include "utils/async/shared_result.h"
#include "utils/time/clock.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class TrackerActionHandler;

// The main window's end of the tracker window: creates the one window on the first request,
// notices when its app is ready, sends it the current view when the tracker changes (at most
// once a second, only while shown and only when the text changed), answers its calls, gives up
// on a window that never became ready and forgets one that is gone. One per process, owned by
// the composition root.
class TrackerWindowHost final : public QObject
{
    Q_OBJECT

public:
    static inline const QString kChannel = QStringLiteral("tolvik/tracker_window");
    static inline const QString kArguments = QStringLiteral("tolvik.tracker_window");
    static constexpr qint64 kRefreshMicros = 1'000'000;
    static constexpr qint64 kNeverReadyMicros = 30'000'000;

    using ViewBuilder = std::function<std::optional<TrackerView>()>;

    TrackerWindowHost(WindowChannel& windows, const Clock& clock, Scheduler& scheduler, QObject* parent = nullptr);
    ~TrackerWindowHost() override;

    // Once, by the tracker's binding; the first-open callback runs just before the first window is made.
    void bind(TrackerActionHandler* handler, std::function<void()> firstOpen, ViewBuilder viewBuilder);
    bool bound() const { return static_cast<bool>(_viewBuilder); }

    // Brings the tracker window up; never fails.
    [[nodiscard]] QCoro::Task<void> open();
    // Sends the current view when due; never fails.
    [[nodiscard]] QCoro::Task<void> refresh(bool force = false);

    std::optional<qint64> window() const { return _window; }
    bool shown() const { return _shown; }
    const std::optional<QString>& lastSent() const { return _lastSent; }

    // A window that is gone for good: the failure says the channel has no other side and the
    // window is no longer listed (a list that cannot be had counts the window as open).
    [[nodiscard]] static QCoro::Task<bool> subWindowOpen(WindowChannel& windows, qint64 windowId);
    [[nodiscard]] static QCoro::Task<bool> subWindowGone(WindowChannel& windows, qint64 windowId, std::exception_ptr failure);
    // A window whose channel has no other side more than 30 s after `since`.
    static bool subWindowStuck(std::exception_ptr failure, std::optional<qint64> sinceMicros, qint64 nowMicros);

Q_SIGNALS:
    // A view text was accepted by the window (tests wait on it).
    void viewSent(const QString& text);

private:
    void _listen();
    [[nodiscard]] QCoro::Task<Json> _handle(QString method, Json args);
    [[nodiscard]] QCoro::Task<void> _ensure();
    [[nodiscard]] QCoro::Task<void> _create();
    bool _neverReady() const;
    [[nodiscard]] QCoro::Task<void> _abandon(qint64 windowId);
    void _forget(qint64 windowId);
    [[nodiscard]] QCoro::Task<void> _forgetIfGone(std::exception_ptr failure);
    void _scheduleRefresh();

    WindowChannel& _windows;
    const Clock& _clock;
    Scheduler& _scheduler;
    TrackerActionHandler* _handler = nullptr;
    std::function<void()> _firstOpen;
    ViewBuilder _viewBuilder;
    std::optional<qint64> _window;
    SharedResult<void> _pending;
    std::optional<qint64> _creationStarted; // monotonic micros
    std::optional<Completer<void>> _ready;
    bool _listening = false;
    std::optional<QString> _lastSent;
    bool _shown = false;
    std::optional<qint64> _lastRefresh; // monotonic micros
    std::optional<TimerHandle> _refreshTimer;
    AliveToken _alive;
};

} // namespace tolvik
