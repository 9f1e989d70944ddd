#pragma once

#include "models/calls/call_reads.h"
#include "models/meeting_capture/live_transcript_line.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/gateway/inbox_events.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMetaObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

// The live transcript of one capture or call session as far as it was read.
struct LiveTranscriptState
{
    QList<LiveTranscriptLine> lines; // the newest, oldest first
    bool loaded = false;             // a read has finished, with any outcome
    bool loading = false;
    bool failed = false;     // the last read failed
    bool unreadable = false; // the last read found no transcript or no access
    std::optional<QString> documentId;

    bool operator==(const LiveTranscriptState&) const = default;
};

// Reads a session's transcript: none for no transcript or no access (404, 403), else its lines.
using LiveTranscriptReader =
    std::function<QCoro::Task<std::optional<CallTranscript>>(QString sessionId, bool mergedOnly, std::optional<int> tail)>;

// The live transcript state of one session. It reads only when asked; refreshes asked for during a
// read make exactly one more read after it.
class LiveTranscriptNotifier final : public StateNotifier<LiveTranscriptState>
{
public:
    static constexpr int kTailLines = 300;

    LiveTranscriptNotifier(QString sessionId, LiveTranscriptReader reader);

    const QString& sessionId() const { return _sessionId; }
    // Named apart from the holders' own refresh hook.
    [[nodiscard]] QCoro::Task<void> refreshTranscript();

private:
    [[nodiscard]] QCoro::Task<void> _read();
    void onDispose() override;

    QString _sessionId;
    LiveTranscriptReader _reader;
    bool _again = false;
    AliveToken _alive;
};

// The read function in use; replaceable. Two values never compare equal: each is news.
struct LiveTranscriptReaderValue
{
    LiveTranscriptReader read;
    bool operator==(const LiveTranscriptReaderValue&) const { return false; }
};
// The window's account's transcript read (GET "/call_history/calls/<id>/transcript", merged only,
// the newest 300 lines); rebuilt over the next account's.
extern const Provider<ValueNotifier<LiveTranscriptReaderValue>> liveTranscriptReaderProvider;
// One notifier per session id, kept while the window's container lives; rebuilt when the signed-in
// user changes.
extern const FamilyProvider<LiveTranscriptNotifier, QString> liveTranscriptProvider;

// The inbox's "meeting.transcript.updated" events of the window's account; each listener compares
// the event's "session_id" with its own session. The state counts the events seen.
class LiveTranscriptEvents final : public StateNotifier<int>
{
    Q_OBJECT

public:
    LiveTranscriptEvents() : StateNotifier(0) {}
    ~LiveTranscriptEvents() override;
    // Follows that router's meeting capture stream; null: none.
    void follow(QObject* inboxRouter);
    // One event of the meeting capture stream (others are ignored).
    void take(const InboxEvent& event);

Q_SIGNALS:
    void updated(const tolvik::InboxEvent& event);

private:
    QMetaObject::Connection _fromInbox;
};
extern const Provider<LiveTranscriptEvents> liveTranscriptEventsProvider;

} // namespace tolvik
