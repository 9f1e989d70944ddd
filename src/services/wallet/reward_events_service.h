#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace tolvik {

class AccountSession;
class ChatInboxRouter;
struct InboxEvent;

// Someone's tracked time changed ("time.changed" in the signed-in user's inbox).
struct TimeChanged
{
    QStringList taskIds;
    bool readerOnly = false; // the change only concerns what the user may read
    bool ownTime = true;     // the user's own time changed

    bool operator==(const TimeChanged&) const = default;
};

// The wallet's realtime events of the signed-in user. A member of the account session, fed by
// its inbox router; each "time.changed" of that user's inbox is published once.
class RewardEventsService : public QObject
{
    Q_OBJECT
public:
    static RewardEventsService& of(AccountSession& session);
    // Hears `router`, which outlives the service.
    explicit RewardEventsService(ChatInboxRouter& router, QObject* parent = nullptr);

    // Routes the signed-in user's inbox (again for the same user does nothing).
    void start();

    // From the event's data: "task_ids" (its texts), "reader_only" (true only for true), and
    // "own_time" when it is a flag, else the opposite of reader-only.
    static TimeChanged timeChangedOf(const InboxEvent& event);

Q_SIGNALS:
    void timeChanges(const tolvik::TimeChanged& change);

private:
    void onTimeEvent(const InboxEvent& event);

    ChatInboxRouter& _router;
};

} // namespace tolvik
