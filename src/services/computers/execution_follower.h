#pragma once

#include "models/computers/terminal_answers.h"
#include "models/computers/terminal_run.h"
#include "services/computers/live_gateway.h"
#include "services/computers/terminal_seam.h"
#include "services/computers/terminal_sessions_api.h"
#include "utils/async/alive_token.h"
#include "utils/async/completer.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

class QWebSocket;

namespace tolvik {

// A file sent over the local connection got no answer.
class LocalAttachUnanswered : public std::runtime_error
{
public:
    LocalAttachUnanswered() : std::runtime_error("this computer stopped answering") {}
};

// The local connection could not take or keep a file ("the local connection closed", the agent's reason).
class LocalAttachFailed : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What the owner answers and hears. Every callback runs on the event loop, from the follower's
// own handlers; an empty one is skipped.
struct ExecutionFollowerHooks
{
    std::function<bool()> attending;     // the user is using this terminal now
    std::function<Json()> reportExtras;  // {"buffer": "normal" | "alternate"}
    std::function<std::optional<QString>()> deviceId;
    std::function<bool()> wantsFastPath; // a view is attached and this viewer holds the keyboard
    std::function<bool()> seen;          // the terminal is on screen

    std::function<void(const std::optional<TerminalExecution>&)> onAttached;
    std::function<void()> onRelayLost;
    std::function<void(const std::optional<TerminalExecution>&)> onControl;
    std::function<void(const LiveFrame&)> onPaint;
    std::function<void()> onLocalOpened;
    std::function<void(const QString&)> onRefused;
    std::function<void()> onRestart; // clear: the stream starts over from its beginning
    std::function<void()> onGone;    // clear: the server did not resume from the cursor
    std::function<void(const std::optional<TerminalChannel>&)> onChannel;
};

// Keeps one viewer on the live output of one execution: joins "execution:<id>:live" from the
// resume cursor, paints frames, sends input, resizes, reports and presence back, and joins again
// after every loss with a growing wait. When the execution runs on this machine it also opens a
// local connection to the host agent and joins both copies of the output through a TerminalSeam.
// Starts at construction; stop() (or destruction) ends it for good. Its timers run on the
// scheduler it is given (the process context's).
class ExecutionFollower
{
public:
    static constexpr qint64 kBaseBackoffMs = 500;
    static constexpr qint64 kMaxBackoffMs = 15000;
    static constexpr qint64 kHandshakeMs = 3000;
    static constexpr qint64 kChannelSwitchMs = 1000;
    static constexpr qint64 kLocalAttachWaitMs = 15000;
    static constexpr const char* kBusyText =
        "Too many terminals are open; this one connects when another closes. Retrying\u2026";
    static constexpr const char* kDeniedText = "You no longer have access to this terminal.";

    ExecutionFollower(QString executionId, TerminalSessionsApi api, LiveGateway gateway,
                      ExecutionFollowerHooks hooks, std::optional<QString> cursor, QString viewerId,
                      Scheduler& scheduler);
    ~ExecutionFollower();
    ExecutionFollower(const ExecutionFollower&) = delete;
    ExecutionFollower& operator=(const ExecutionFollower&) = delete;

    void stop();
    // Asks for the keyboard; false (nothing sent) while not attached.
    bool takeOver();
    // Attending or seen may have changed.
    void seenChanged();

    void requestFastPath();
    void releaseFastPath();
    // None without a local connection that takes files; else the agent's answer. Fails with
    // LocalAttachUnanswered after 15 s of silence, LocalAttachFailed on a refusal.
    std::optional<QCoro::Task<TerminalAttachment>> attachLocally(const QString& fileName, QByteArray bytes);

    const QString& topic() const { return _topic; }
    const QString& cursor() const { return _cursor; }
    bool attached() const { return _attached; }
    bool stopped() const { return _stopped; }
    bool hasLocalConnection() const { return _local != nullptr; }
    std::optional<int> lastCloseCode() const { return _lastCloseCode; }
    const TerminalSeam& seam() const { return _seam; }

private:
    void subscribe();
    void unsubscribe();
    Json joinParams();
    void onMessage(const GatewayMessage& message);
    void onAttachedMessage(const Json& data);
    void onRelayFrame(const LiveFrame& frame);
    void onControlMessage(const Json& data);
    void onRefusal(GatewayRefusal refusal);
    void onGatewayClosed();
    void relayLost();
    void resubscribeLater();
    void sendReport();
    TerminalChannel relayChannel();
    std::optional<bool> presenceValue(const std::function<bool()>& fn) const;

    // The local fast path.
    void tryLocal();
    [[nodiscard]] QCoro::Task<void> openLocal();
    void adoptLocal(QWebSocket* socket, bool attach);
    void onLocalMessage(QWebSocket* socket, const QString& text);
    void onAttachReply(const Json& data);
    void scheduleChannelSwitch();
    void dropLocal(bool lost);
    void closeLocal();
    [[nodiscard]] QCoro::Task<TerminalAttachment> sendAttach(QString attachId, QPointer<QWebSocket> socket,
                                                             QString fileName, QByteArray bytes);
    void paintReleased(const QList<SeamFrame>& frames, const QString& id, bool truncated);

    QString _executionId;
    TerminalSessionsApi _api;
    LiveGateway _gateway;
    ExecutionFollowerHooks _hooks;
    QString _viewerId;
    Scheduler& _scheduler;
    QString _topic;

    QString _cursor;
    bool _replayIfGone = false;
    bool _attached = false;
    bool _everAttached = false;
    bool _stopped = false;
    LiveGateway::Remover _subscription;
    qint64 _backoffMs = kBaseBackoffMs;
    TimerHandle _rejoin;
    int _connectAttempts = 0;
    bool _repaint = false;
    std::optional<int> _lastCloseCode;
    std::pair<std::optional<bool>, std::optional<bool>> _lastPresence;
    bool _takeOverPending = false;
    TerminalSeam _seam;
    LiveGateway::Remover _offClose;
    LiveGateway::Remover _offDenied;

    QWebSocket* _local = nullptr;
    bool _localAttach = false;
    bool _connecting = false;
    bool _retryWanted = false;
    std::map<QString, Completer<TerminalAttachment>> _pendingAttaches;
    int _attachCounter = 0;
    TimerHandle _switchTimer;

    AliveToken _alive;
};

} // namespace tolvik
