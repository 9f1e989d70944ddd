#pragma once

#include "models/tasks/records/task_changed_event.h"
#include "utils/json/json_fwd.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class AccountSession;

// Follows one user's inbox for "tasks.changed" and republishes each entry as a TaskChangedEvent
// on `taskChanged`. Holders share the following: each `start` hands out a release, and the inbox
// handler goes when the last holder releases or when `start` names another user. One per signed-in
// account (`of(session)`); the signal outlives every stop.
class TaskEventsService : public QObject
{
    Q_OBJECT

public:
    using Remover = std::function<void()>;
    using InboxHandler = std::function<void(const QString& type, const QString& scope, const Json& data)>;
    // Registers a handler on a user's inbox and gives its remover (ChatGateway::listenInbox).
    using InboxListen = std::function<Remover(const QString& userId, InboxHandler handler)>;

    static constexpr const char* kEventType = "tasks.changed";

    static TaskEventsService& of(AccountSession& session);
    explicit TaskEventsService(InboxListen listenInbox, QObject* parent = nullptr);
    ~TaskEventsService() override;
    TaskEventsService(const TaskEventsService&) = delete;
    TaskEventsService& operator=(const TaskEventsService&) = delete;

    // Follows `userId`'s inbox (stopping another user's first) and gives a release that works at
    // most once; a release handed out before a stop does nothing.
    [[nodiscard]] Remover start(const QString& userId);

    int holderCount() const { return _holders; }
    quint64 generation() const { return _generation; }
    std::optional<QString> followedUserId() const { return _userId; }

Q_SIGNALS:
    void taskChanged(const tolvik::TaskChangedEvent& event);

private:
    void stop();
    void route(const QString& type, const Json& data);
    void release(quint64 generation);

    InboxListen _listenInbox;
    Remover _removeInbox;
    std::optional<QString> _userId;
    int _holders = 0;
    quint64 _generation = 0;
};

} // namespace tolvik
