#pragma once

#include "utils/time/clock.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class ChatGateway;
class HostChannels;
class IdleWatcher;

// What this device tells the backend about the signed-in user: the open chat,
// foreground, call, idle and viewed document, as one "presence" frame sent
// only when its text changes and again at every gateway open. Chat and
// foreground changes wait 300 ms for the burst to settle; the rest go at once.
class ActivePresenceService
{
public:
    static constexpr qint64 kDebounceMs = 300;

    struct Options
    {
        IdleWatcher* idle = nullptr;      // none: the person is taken as active
        HostChannels* host = nullptr;     // none: no host is told the open chat
        std::function<bool()> appInFront; // none: the application is active
    };

    // Speaks over `gateway` (an account session's), which outlives the service.
    explicit ActivePresenceService(ChatGateway& gateway);
    ActivePresenceService(ChatGateway& gateway, Options options);
    ~ActivePresenceService();
    ActivePresenceService(const ActivePresenceService&) = delete;
    ActivePresenceService& operator=(const ActivePresenceService&) = delete;

    // Starts for a user and device; the same pair again does nothing, another
    // disposes the previous start first.
    [[nodiscard]] QCoro::Task<void> init(QString deviceId, QString userId);
    void setActiveChat(std::optional<QString> roomId);
    void setForeground(bool foreground);
    void setInCall(bool inCall);
    void viewDocument(const QString& documentId);
    void leaveDocument(const QString& documentId);
    // Back to the state before any start; also the sign-out and switch clean-up,
    // so the next account's first open carries nothing of this one.
    void dispose();

    // init with this installation's device id; failures are dropped (start-up
    // and sign-in call it and go on without presence).
    [[nodiscard]] QCoro::Task<void> startForUser(QString userId);

    std::optional<QString> userId() const { return _userId; }
    std::optional<QString> activeChatId() const { return _activeChatId; }
    // The user is in a call (chat playback then leaves the audio alone).
    bool inCall() const { return _inCall; }

private:
    void scheduleDebounced();
    QCoro::Task<void> publishCurrent();
    QCoro::Task<void> publishToNative(std::optional<QString> chatId);
    void sendPresenceFrame();
    void ensureGatewayHook();
    bool isIdle() const;

    ChatGateway& _gateway;
    Options _options;
    std::optional<QString> _userId;
    std::optional<QString> _deviceId;
    std::optional<QString> _activeChatId;
    std::optional<QString> _documentId;
    bool _foreground = true;
    bool _inCall = false;
    TimerHandle _debounce;
    std::function<void()> _removeOpenHook;
    std::function<void()> _removeIdleWatch;
    std::optional<QString> _lastFrame;
    AliveToken _alive;
};

} // namespace tolvik
