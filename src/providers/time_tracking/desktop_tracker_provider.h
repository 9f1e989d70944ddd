#pragma once

#include "providers/state/computed.h"
#include "services/session/account_session.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class DesktopTrackerNotifier;
class TrackerNative;

// The signed-in account's desktop tracker: its state holder, the app's end of the host's signals
// and the hook token. Made with the session; signing out shuts its run down (the last post says
// tracking stopped, the files are written) before the session ends, so the next account's
// tracker only starts after the first one stopped.
class AccountDesktopTracker final : public SessionPart
{
public:
    struct Options
    {
        std::function<QCoro::Task<QString>()> deviceId; // none: no id known (entries are not "recorded here")
        QString deviceName;                             // empty: the host name
    };

    AccountDesktopTracker(AccountSession& session, Options options = {});
    ~AccountDesktopTracker() override;
    AccountDesktopTracker(const AccountDesktopTracker&) = delete;
    AccountDesktopTracker& operator=(const AccountDesktopTracker&) = delete;

    DesktopTrackerNotifier& notifier() { return *_notifier; }
    TrackerNative& native() { return *_native; }
    const QString& hookToken() const { return _hookToken; }
    // One call of the hook route ("<token>/<start|stop>" and its body): true when it parsed.
    bool takeHook(const QString& rest, const QByteArray& body);

private:
    AccountSession& _session;
    Options _options;
    QString _hookToken;
    std::unique_ptr<TrackerNative> _native;
    std::unique_ptr<DesktopTrackerNotifier> _notifier;
    std::function<void()> _removeTeardown;
};

// The session's tracker, made on first use (the process wiring makes it at sign-in, with this
// device's id).
AccountDesktopTracker& desktopTrackerOf(AccountSession& session, AccountDesktopTracker::Options options = {});

// The window's account's tracker state holder; none while signed out.
extern const Computed<DesktopTrackerNotifier*> desktopTrackerProvider;

// This computer's platform as the tracker's rules name it (the wire's name).
QString trackerComputerPlatform();

} // namespace tolvik
