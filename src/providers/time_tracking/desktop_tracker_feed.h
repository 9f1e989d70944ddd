#pragma once

#include <QObject>
#include <QPointer>

#include <optional>
#include <string>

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

private:
    void scheduleFeed();

    StateContainer& _state;
    QPointer<QObject> _notifier; // the holder fed now
    std::optional<std::string> _rulesText;
    bool _synced = false;
    bool _scheduled = false;
};

} // namespace tolvik
