#pragma once

#include "utils/json/json.h"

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

Q_SIGNALS:
    // The fed holder's state changed, or another holder is fed now.
    void trackerChanged();

private:
    void scheduleFeed();

    StateContainer& _state;
    QPointer<QObject> _notifier; // the holder fed now
    QMetaObject::Connection _watch;
    std::optional<std::string> _rulesText;
    bool _synced = false;
    bool _scheduled = false;
};

} // namespace tolvik
