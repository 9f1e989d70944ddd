#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class AccountSession;

// What the small meeting window's header toggle reads and does, over one account's live notes and
// capture; empty functions answer nothing (signed out).
struct MeetingWindowControls
{
    // The small window is on and shows that room and thread.
    std::function<bool(const QString& roomId, const std::optional<QString>& threadId)> showsHome;
    // A recording is live in that room and thread.
    std::function<bool(const QString& roomId, const std::optional<QString>& threadId)> recordingIn;
    std::function<bool()> smallWindow;
    std::function<void()> openInFullApp;
    std::function<void()> openInSmallWindow;
    // Calls `changed` on every change of the recording or the small window; answers its remover.
    std::function<std::function<void()>(std::function<void()> changed)> follow;

    // Read at each call from the account's services.
    static MeetingWindowControls forSession(AccountSession* session);
};

} // namespace tolvik
