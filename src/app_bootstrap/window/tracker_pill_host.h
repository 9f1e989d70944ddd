#pragma once

#include "models/time_tracking/tracker_view.h"
#include "services/desktop_tracker/tracker_labels.h"
#include "utils/async/completer.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class Clock;
class WindowChannel;

// The main window's end of the floating pill: makes the pill's sub-window when first needed,
// sends it the tracker summary and theme ("update" only when the text changed), shows and hides
// it, and makes it again when it was closed. One per process, owned by the tracker binding.
class TrackerPillHost final : public QObject
{
public:
    static inline const QString kRole = QStringLiteral("tolvik.tracker_pill");
    static inline const QString kChannel = QStringLiteral("tolvik/tracker_pill");
    static constexpr qint64 kStuckMs = 30000;

    // `openTracker` answers the pill's "open"; `clock` times the stuck test.
    TrackerPillHost(WindowChannel& channel, std::function<void()> openTracker, const Clock& clock, QObject* parent = nullptr);
    ~TrackerPillHost() override;

    // Shows the summary (none hides the pill) and waits until the pill took it. Never throws.
    [[nodiscard]] QCoro::Task<void> show(std::optional<TrackerSummary> summary, TrackerTheme theme = {});
    // The platform's windows changed: a closed pill is made again with the last summary.
    [[nodiscard]] QCoro::Task<void> windowsChanged();

    // The update text the pill is sent: "label", "since", "dot", "theme".
    static QString updateText(const TrackerSummary& summary, const TrackerTheme& theme);
    std::optional<qint64> windowId() const { return _windowId; }
    bool shown() const { return _shown; }

private:
    [[nodiscard]] QCoro::Task<std::optional<qint64>> ensure();
    void forget(qint64 windowId);
    void listen();

    // The channel, while it lives: the sub-windows may go before the host at shutdown.
    bool channelAlive() const;

    WindowChannel& _channel;
    QPointer<QObject> _channelObject;
    bool _channelIsObject = false;
    std::function<void()> _openTracker;
    const Clock& _clock;
    std::optional<qint64> _windowId;
    // The creation in progress, shared by concurrent callers.
    std::optional<Completer<std::optional<qint64>>> _creating;
    std::optional<qint64> _createdAtMs;
    bool _listening = false;
    bool _shown = false;
    std::optional<QString> _lastJson;
    std::optional<TrackerSummary> _summary;
    TrackerTheme _theme;
    AliveToken _alive;
};

} // namespace tolvik
