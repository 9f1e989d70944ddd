#pragma once

#include "models/calls/call_deltas.h"
#include "utils/json/json.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class Preferences;

// Subscribes a sink to the account's call events (kind, data); returns the unsubscriber. The
// inbox router's call stream in the app.
using CallEventSource
    = std::function<std::function<void()>(std::function<void(const QString& kind, const Json& data)>)>;

// The realtime call events of one account's inbox as typed changes: the router's call stream
// read, each change de-duplicated by session, kind and seq (the last 256 keys), and dropped when
// its seq is below the highest this session has shown for its kind. "calls.busy" goes on
// unchanged as a signal envelope. The dedup outlives stop(); the seq table does not.
class CallStateSyncService : public QObject
{
    Q_OBJECT
public:
    explicit CallStateSyncService(QObject* parent = nullptr);
    ~CallStateSyncService() override;

    // Follows `events` for `userId`; again for the same user does nothing, another user restarts it.
    void start(const QString& userId, const CallEventSource& events);
    // Stops following, forgets the user and the seq table.
    void stop();
    std::optional<QString> userId() const { return _userId; }

    // One call-stream event, as the router hands it on.
    void route(const QString& kind, const Json& data);

Q_SIGNALS:
    void deltas(const tolvik::CallStateDelta& delta);
    void phaseDeltas(const tolvik::CallPhaseDelta& delta);
    void ringingDeltas(const tolvik::CallRingingDelta& delta);
    void declinedDeltas(const tolvik::CallDeclinedDelta& delta);
    void holdDeltas(const tolvik::CallHoldDelta& delta);
    void signalEnvelopes(const tolvik::Json& envelope);

private:
    void ingestState(const Json& data, CallStateDeltaKind kind);
    void ingestPhase(const Json& data);
    void ingestRinging(const Json& data);
    void ingestDecline(const Json& data);
    void ingestHold(const Json& data);
    // False for an event older than this session's line for `event` shows; seq-less ones are newer.
    bool isNewer(const QString& sessionId, const QString& event, std::optional<qint64> seq);

    BoundedSignalDedup _dedup;
    QHash<QString, qint64> _latestSeq;
    std::optional<QString> _userId;
    std::function<void()> _unsubscribe;
};

// Turns signal envelopes into CallSignals; one that does not parse is dropped.
class CallSignalListener : public QObject
{
    Q_OBJECT
public:
    explicit CallSignalListener(QObject* parent = nullptr);
    ~CallSignalListener() override;

    // Listens to `source`'s envelopes for `userId`; again for the same user does nothing.
    void start(const QString& userId, CallStateSyncService& source);
    void stop();
    void ingestEnvelope(const Json& envelope);
    std::optional<QString> userId() const { return _userId; }

Q_SIGNALS:
    void callSignals(const tolvik::CallSignal& signal);

private:
    std::optional<QString> _userId;
    QMetaObject::Connection _connection;
};

// The highest call signal seq one user has seen, kept in the preferences until sign-out.
class SharedPrefsSeqStore
{
public:
    SharedPrefsSeqStore(Preferences& preferences, QString userId);

    // "call_last_seen_seq_<user>", or "call_last_seen_seq" without a user.
    static QString keyFor(const QString& userId);
    qint64 read() const;
    void write(qint64 seq);
    void clear();

private:
    Preferences& _preferences;
    QString _key;
};

} // namespace tolvik
