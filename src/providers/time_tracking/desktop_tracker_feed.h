#pragma once

#include "services/desktop_tracker/tracker_labels.h"
#include "utils/json/json.h"

#include <QHash>

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace tolvik {

class DesktopTrackerNotifier;
class StateContainer;

// Feeds the window's account's tracker: the wallet user, the feature decision and
// "time-tracker.settings" decide whether it runs; "time-tracker.rules" and the synced store's
// state reach its privacy. Made once per window; follows the account as the window does.
class DesktopTrackerFeed final : public QObject
{
    Q_OBJECT

public:
    explicit DesktopTrackerFeed(StateContainer& state);
    ~DesktopTrackerFeed() override;

    // The holder fed now; none while signed out.
    DesktopTrackerNotifier* notifier() const;
    // Reads the inputs again and hands them over (also on every change of one).
    void feed();
    // The fed holder's status line, with the task list's titles (then `allocationTitles`) and the
    // needs-you mark of the server's drafts. From the first call on, a change of the task list or
    // of the server's tracker status that changes it is told by trackerChanged.
    TrackerSummary summary(const QHash<QString, QString>& allocationTitles = {});

Q_SIGNALS:
    // The fed holder's state changed, or another holder is fed now.
    void trackerChanged();

private:
    void scheduleFeed();
    // Follows the task list and the tracker status, anew when either holder is made again.
    void followSummarySources();
    void summarySourcesChanged();

    StateContainer& _state;
    QPointer<QObject> _notifier; // the holder fed now
    QMetaObject::Connection _watch;
    std::optional<std::string> _rulesText;
    bool _synced = false;
    bool _scheduled = false;
    bool _followingSummary = false;
    QMetaObject::Connection _tasksWatch;
    QMetaObject::Connection _tasksGone;
    QMetaObject::Connection _statusWatch;
    QMetaObject::Connection _statusGone;
    std::optional<TrackerSummary> _lastSummary;
    QHash<QString, QString> _allocationTitles;
};

} // namespace tolvik
