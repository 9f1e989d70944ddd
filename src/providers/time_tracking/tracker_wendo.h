#pragma once

#include "models/time_tracking/tracker_wendo_line.h"
#include "services/chat/ordered_message_store.h"
#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace tolvik {

class AccountSlots;
class RoomRemovals;
class ChatService;
class Preferences;
class StateContainer;
struct ChatRoom;
struct StandaloneThreadRequest;

// The thread cannot be found or made now; the message is the user's sentence.
class TrackerWendoStateError : public std::runtime_error
{
public:
    explicit TrackerWendoStateError(const QString& message)
        : std::runtime_error(message.toStdString()), _message(message)
    {
    }
    const QString& message() const { return _message; }

private:
    QString _message;
};

// What the tracker's thread owner reaches outside the window's state; unset: the process's own.
struct TrackerWendoHost
{
    // Registers a hook run at every gateway reconnect; answers its remover.
    std::function<std::function<void()>(std::function<void()>)> onReconnect;
    ChatService* chatService = nullptr; // none: the window's account's
    std::function<QCoro::Task<Json>(StandaloneThreadRequest)> startStandaloneThread;
    Preferences* preferences = nullptr;
    AccountSlots* slots = nullptr;
    QString locale; // of the thread's name; empty: the process locale
    // The notice of messages taken out of rooms; none: the window's account's (signed out: none).
    RoomRemovals* removals = nullptr;
};

// The main window's owner of the tracker's private assistant thread: one a
// local day, kept under "tracker.wendo_thread", mirrored into display lines
// for the tracker window. Everything belongs to the signed-in account: at
// sign-out and account switch the thread, lines, read marker and decisions go.
class TrackerWendo final : public QObject
{
    Q_OBJECT

public:
    static constexpr int kNewestFetch = 16;
    static constexpr int kShownLines = 8;

    TrackerWendo(StateContainer& container, std::function<void()> onChange, TrackerWendoHost host = {});
    ~TrackerWendo() override;

    // Restores the read marker and a thread stored today; missing values are no error.
    [[nodiscard]] QCoro::Task<void> load();
    // Finds or makes the day's thread and sends the question with a "time_tracker"
    // turn context. Throws AskWendoFailure, AccountChangedException, TrackerWendoStateError
    // or the thread request's error.
    [[nodiscard]] QCoro::Task<void> ask(QString text, QList<TrackerChip> chips, Json data,
                                        std::function<Json(const TrackerChip&)> refOf);

    QList<TrackerWendoLine> lines() const;
    // The user's question is the newest message: the assistant has not answered yet.
    bool working() const;
    const std::optional<QString>& threadId() const { return _threadId; }
    const std::optional<Instant>& readAt() const { return _readAt; }
    const QSet<QString>& decidedIds() const { return _decidedIds; }

    void markRead(Instant at);
    void decided(const QString& approvalId);

    // Forgets everything of the leaving account, stored keys included (the account slot's work).
    void resetForAccountChange();

    static QString threadKey();
    static QString readKey();

private:
    Preferences& preferences() const;
    ChatService& chatService() const;
    std::optional<QString> signedInUserId() const;
    QString today() const;
    void changed();
    void follow(const QString& roomId);
    void unfollow();
    void adopt(const QList<ChatMessage>& messages);
    [[nodiscard]] QCoro::Task<void> readNewest();
    [[nodiscard]] QCoro::Task<ChatRoom> thread();

    QPointer<StateContainer> _container;
    std::function<void()> _onChange;
    TrackerWendoHost _host;
    std::optional<QString> _threadId;
    std::optional<Instant> _readAt;
    QMetaObject::Connection _cacheWatch;
    QMetaObject::Connection _removalWatch;
    std::function<void()> _offReconnect;
    OrderedMessageStore _store;
    bool _reading = false;
    QSet<QString> _decidedIds;
    std::function<void()> _removeReset;
};

// The display text of a message: mention tokens as their labels, except the
// assistant mention that opens a question, trimmed.
QString trackerWendoText(const QString& content);

} // namespace tolvik
