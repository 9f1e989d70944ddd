#pragma once

#include "models/wallet/currency_amounts.h"
#include "utils/json/json_fwd.h"

#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

class AccountSession;
class ChatInboxRouter;
struct InboxEvent;

// "kind:sourceId": one reward everywhere (the pop-up queue, an inline view claiming it).
QString rewardKey(const QString& kind, const QString& sourceId);

// A reward granted to the signed-in user ("reward.granted").
struct RewardGranted
{
    QString kind;     // "message", "document", "link_share", "bug_report", or any other
    QString sourceId; // for "message", the chat message's id
    CurrencyAmounts amounts; // in the order received, every amount above 0
    std::optional<QString> title;
    std::optional<QString> detail;
    QMap<QString, QString> labels; // names of keys the client may not know yet

    QString key() const { return rewardKey(kind, sourceId); }

    // None unless "kind" and "source_id" are non-empty texts and "amounts" a non-empty object
    // whose every value is an integer above 0 (2.5, or one beyond 64 bits, drops the event).
    static std::optional<RewardGranted> fromData(const Json& data);
    bool operator==(const RewardGranted&) const = default;
};

// Someone's tracked time changed ("time.changed" in the signed-in user's inbox).
struct TimeChanged
{
    QStringList taskIds;
    bool readerOnly = false; // the change only concerns what the user may read
    bool ownTime = true;     // the user's own time changed

    // Always a record: "task_ids" (its texts), "reader_only" (true only for true), and
    // "own_time" when it is a flag, else the opposite of reader-only.
    static TimeChanged fromData(const Json& data);
    bool operator==(const TimeChanged&) const = default;
};

// The one listener of the wallet's realtime events of the signed-in user: rewards, wallet pulses
// and time changes, each republished once on a signal of its own. A member of the account session,
// fed by its inbox router's "wallet" and "timeChanges" streams; it listens for the session's user
// from the start.
class RewardEventsService : public QObject
{
    Q_OBJECT
public:
    static RewardEventsService& of(AccountSession& session);
    // Hears `router`, which outlives the service. Not listening until start().
    explicit RewardEventsService(ChatInboxRouter& router, QObject* parent = nullptr);
    ~RewardEventsService() override;

    // Listens for that user's inbox; again for the same user does nothing, another user ends the
    // first listening before the second begins.
    void start(const QString& userId);
    // Ends the listening; harmless when nothing listens.
    void stop();
    std::optional<QString> userId() const { return _userId; }
    bool isListening() const { return _userId.has_value(); }

    // The inbox handler: one event by its exact type; other types are ignored.
    void route(const QString& type, const Json& data);

    // Kept for callers holding an InboxEvent.
    static TimeChanged timeChangedOf(const InboxEvent& event);

Q_SIGNALS:
    void events(const tolvik::RewardGranted& reward);
    void walletChanges();
    void timeChanges(const tolvik::TimeChanged& change);

private:
    void onInbox(const InboxEvent& event);

    ChatInboxRouter& _router;
    std::optional<QString> _userId;
    QMetaObject::Connection _walletStream;
    QMetaObject::Connection _timeStream;
};

} // namespace tolvik
