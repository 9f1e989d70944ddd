#pragma once

#include "utils/async/alive_token.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tolvik {

class HttpTransport;

// What a queue may have replaced (tests); the defaults are the real thing.
// What a batch carries beside its events, asked for before each post.
struct DurableTraceBatchContext
{
    QString source;                     // empty: the client kind
    std::optional<QString> ackToken;    // sent as "ack_token"; lets a batch go without a session
    std::optional<QString> deviceId;    // sent as "device_id"
    std::optional<QString> baseUrl;     // empty: the configured backend (the owner checked it)
};

struct DurableTraceQueueOptions
{
    // The user's access token. None: the account tokens start-up hands over (setAccountTokens).
    std::function<QCoro::Task<std::optional<QString>>()> tokenSource;
    HttpTransport* transport = nullptr; // none: HttpTransport::instance()
    // Where the queue's folder lives. Default: the app's data folder.
    QString rootFolder;
    // None: the client kind as source, no extra keys.
    std::function<QCoro::Task<DurableTraceBatchContext>()> batchContext;
};

// Trace events of the signed-in user, kept on disk and posted to the backend
// in batches. Main thread only; timers run on Scheduler::instance().
class DurableTraceQueue
{
public:
    // The position of the event that carries the dropped count, or -1 for none.
    using DropReportChooser = std::function<int(const QList<Json>& batch)>;

    static constexpr int kMaxPending = 300;
    static constexpr int kBatchSize = 50;
    static constexpr qint64 kSendDelayMs = 800;
    static constexpr qint64 kPostTimeoutMs = 10000;
    static constexpr qint64 kMaxBackOffMs = 60000;
    // A write that did not reach the disk is tried again after this long.
    static constexpr qint64 kRewriteMs = 5000;
    static constexpr const char* kClientKind = "desktop";

    DurableTraceQueue(QString switchName, QString path, QString directoryName, DropReportChooser chooser = {},
                      DurableTraceQueueOptions options = {});
    ~DurableTraceQueue();
    DurableTraceQueue(const DurableTraceQueue&) = delete;
    DurableTraceQueue& operator=(const DurableTraceQueue&) = delete;

    // On unless the .env gives the switch "0", "false", "no" or "off".
    bool enabled() const;
    void add(Json event);
    // Sends the first batch now; `immediate` also forgets a running back-off.
    void flush(bool immediate = false);
    void bindUser(const QString& userId);
    // Drops everything of the current user, file included, and forgets the user.
    void clearForUser();
    // The signed-in account's tokens, handed over when its session begins (none: it ended). A
    // batch goes with them only while they are the bound user's: never with another account's.
    using TokenSource = std::function<QCoro::Task<std::optional<QString>>()>;
    void setAccountTokens(std::optional<QString> userId, TokenSource tokens = {});

    std::optional<QString> userId() const { return _userId; }
    int pendingCount() const { return int(_pending.size()); }
    bool isPosting() const { return _inFlight.has_value(); }
    qint64 droppedCount() const { return _dropped; }
    // What the file holds: the batch in flight, then the queue.
    QList<Json> events() const { return _inFlight.value_or(QList<Json>()) + _pending; }
    // The user's file; nothing without a user whose id makes a safe file name.
    std::optional<QString> filePath() const;
    // The last write of the file failed; what the queue holds is only in memory.
    bool isUnsaved() const { return _unsaved; }
    // Completes once every requested save has been written (tests).
    [[nodiscard]] QCoro::Task<void> settled();

private:
    enum class Outcome { accepted, dropped, retry };

    void applyCap();
    void armTimer(qint64 delayMs);
    void requestSave();
    [[nodiscard]] QCoro::Task<void> runSaves();
    [[nodiscard]] QCoro::Task<void> post(QList<QByteArray> events, qint64 reported, quint64 generation);
    void settle(Outcome outcome, qint64 reported, quint64 generation);
    void resetState();

    QString _switchName;
    QString _path;
    QString _directoryName;
    DropReportChooser _chooser;
    DurableTraceQueueOptions _options;
    std::optional<QString> _tokensUserId;
    TokenSource _accountTokens;

    std::optional<QString> _userId;
    quint64 _generation = 0;
    QList<Json> _pending;
    std::optional<QList<Json>> _inFlight;
    // The same events as the file writes them, kept in step with the two above.
    QList<QByteArray> _pendingBytes;
    QList<QByteArray> _inFlightBytes;
    qint64 _dropped = 0;
    int _failures = 0;
    std::optional<Instant> _backOffUntil;
    TimerHandle _timer;
    bool _saveWanted = false;
    bool _saving = false;
    bool _unsaved = false;
    TimerHandle _rewrite;
    std::optional<QString> _clearedPath;
    std::vector<Completer<void>> _saveWaiters;
    AliveToken _alive;
};

} // namespace tolvik
