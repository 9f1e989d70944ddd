#pragma once

#include "providers/chat/sends/send_origin.h"
#include "services/notifications/entry_trace.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class ChatNotifier;
class RouterView;

// The chat state holder as the multi-chat share uses it.
struct ShareChatHolder
{
    std::function<std::optional<QString>()> signedInUserId;
    std::function<std::optional<SendOrigin>(QString chatId, QString userId)> originIn;
    std::function<QCoro::Task<void>(QString roomId)> selectChat;
    // The kept or sent message's id; none when nothing was sent.
    std::function<QCoro::Task<std::optional<QString>>(QString text, SendOrigin origin)> sendText;

    static ShareChatHolder over(ChatNotifier& holder);
};

// What the intents reach; empty members are the app's own.
struct HostIntentPorts
{
    EntryTrace* trace = nullptr;
    std::function<QCoro::Task<bool>(QString chatId, EntryPoint point)> openChatRoom;
    // Whether a mounted main window is up to show on.
    std::function<bool()> hasContext;
    std::function<void(QString text, int durationMs)> showSnack;
    // The confirmation dialog: true only for "Send to All".
    std::function<QCoro::Task<bool>(QString title, QString text)> confirm;
    // The composer's pending shared content (one map; a new one replaces it).
    std::function<void(Json content)> handOffToComposer;
    // A file for one chat, staged as an attachment of that chat's composer.
    std::function<void(QString roomId, Json payload)> stageAttachment;
    // Files for several chats, queued as attachments, one per room.
    std::function<QCoro::Task<void>(QStringList roomIds, Json payload)> enqueueShare;
    std::function<QCoro::Task<void>()> checkSharedContent;
    // The holder the signed-in start recorded; none before.
    std::function<std::optional<ShareChatHolder>()> chatHolder;
    // The sign-in state's user now.
    std::function<std::optional<QString>()> currentUserId;
    std::function<RouterView*()> router;
    // Opens the meeting when a navigator is up; the pending link retries it.
    std::function<void(QString code)> holdMeetingLink;
};

// One meeting code waiting for a navigator: tried every 2 s until it opens,
// forgotten after 10 more failed tries; a new code starts over.
class PendingMeetingLink
{
public:
    static constexpr qint64 kRetryMs = 2000;
    static constexpr int kMaxAttempts = 10;
    using Opener = std::function<QCoro::Task<bool>(QString code)>;

    explicit PendingMeetingLink(Opener opener);
    void hold(const QString& code);
    const std::optional<QString>& code() const { return _code; }

private:
    void schedule();
    [[nodiscard]] QCoro::Task<void> retry(int generation);

    Opener _opener;
    std::optional<QString> _code;
    int _attempts = 0;
    int _generation = 0;
    TimerHandle _timer;
    AliveToken _alive;
};

// Requests from outside the app that the host passes on: open one chat
// (maybe with shared content), share one item into several chats, join a
// meeting from its link. Each swallows its own failures.
class HostIntents
{
public:
    static constexpr qint64 kShareSettleMs = 500;
    static constexpr qint64 kSelectSettleMs = 300;
    static constexpr qint64 kMeetingStartMs = 1000;
    static constexpr int kNavigatorLooks = 20;
    static constexpr qint64 kNavigatorPauseMs = 300;
    static constexpr qint64 kMeetingCheckMs = 500;
    static constexpr int kDialogTextChars = 50;

    explicit HostIntents(HostIntentPorts ports = {});
    static HostIntents& instance();

    // Records the chat holder of the signed-in start for code without the state container.
    static void recordChatHolder(ChatNotifier* holder);

    [[nodiscard]] QCoro::Task<void> handleIntentOpenChat(Json request);
    [[nodiscard]] QCoro::Task<void> handleMultipleChatShare(Json request);
    [[nodiscard]] QCoro::Task<void> handleMeetingDeepLink(Json request);
    // True when it could navigate.
    [[nodiscard]] QCoro::Task<bool> openMeetingLink(QString code);

    // The confirmation's title and text for `count` chats.
    static QString confirmationTitle(int count);
    static QString confirmationText(const QString& label, const QStringList& chatNames, const QStringList& chatIds);
    // Chats one after another; the number whose send was accepted.
    [[nodiscard]] static QCoro::Task<int> sendTextToEach(ShareChatHolder holder, QString text, QList<SendOrigin> origins,
                                                         std::function<std::optional<QString>()> currentUserId);

private:
    EntryTrace& trace() const;
    bool hasContext() const;
    void showSnack(const QString& text, int durationMs) const;
    RouterView* router() const;

    HostIntentPorts _ports;
    PendingMeetingLink _pendingMeetingLink;

public:
    const PendingMeetingLink& pendingMeetingLink() const { return _pendingMeetingLink; }
};

} // namespace tolvik
