#include "providers/meetings/live_transcript.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "services/calls/call_backend_client.h"
#include "services/gateway/chat_inbox_router.h"
#include "services/session/account_session.h"
#include "utils/logging/logging.h"

namespace tolvik {

LiveTranscriptNotifier::LiveTranscriptNotifier(QString sessionId, LiveTranscriptReader reader)
    : StateNotifier(LiveTranscriptState{}), _sessionId(std::move(sessionId)), _reader(std::move(reader))
{
}

void LiveTranscriptNotifier::onDispose()
{
    _alive.invalidate();
}

QCoro::Task<void> LiveTranscriptNotifier::refreshTranscript()
{
    if (heldState().loading) {
        _again = true;
        co_return;
    }
    const AliveGuard alive = _alive.guard();
    do {
        _again = false;
        co_await _read();
    } while (alive && _again);
}

QCoro::Task<void> LiveTranscriptNotifier::_read()
{
    const AliveGuard alive = _alive.guard();
    LiveTranscriptState loading = heldState();
    loading.loading = true;
    setState(loading);
    std::optional<CallTranscript> answer;
    bool failed = false;
    try {
        if (_reader)
            answer = co_await _reader(_sessionId, true, kTailLines);
        else
            failed = true;
    } catch (...) {
        if (alive)
            logCaughtFailure(logCategory("meeting_capture.transcript"), "reading the live transcript", QtInfoMsg);
        failed = true;
    }
    if (!alive)
        co_return;
    LiveTranscriptState next = heldState();
    next.loading = false;
    next.loaded = true;
    if (failed) {
        next.failed = true;
    } else if (!answer) {
        next.failed = false;
        next.unreadable = true;
    } else {
        if (answer->live) {
            QList<LiveTranscriptLine> lines;
            lines.reserve(answer->lines.size());
            for (qsizetype i = 0; i < answer->lines.size(); ++i) {
                LiveTranscriptLine line = parseLiveTranscriptLine(answer->lines.at(i));
                if (i < answer->voices.size())
                    line.voice = answer->voices.at(i);
                lines.append(std::move(line));
            }
            next.lines = std::move(lines);
        }
        next.failed = false;
        next.unreadable = false;
        if (answer->documentId)
            next.documentId = answer->documentId;
    }
    setState(std::move(next));
}

const Provider<ValueNotifier<LiveTranscriptReaderValue>> liveTranscriptReaderProvider{
    "liveTranscriptReaderProvider", [](StateContainer& container) {
        LiveTranscriptReaderValue value;
        value.read = [tokens = sessionTokensOf(container)](QString sessionId, bool mergedOnly,
                                                           std::optional<int> tail) {
            return CallBackendClient(tokens).transcript(std::move(sessionId), mergedOnly, tail);
        };
        return std::make_unique<ValueNotifier<LiveTranscriptReaderValue>>(std::move(value));
    }};

const FamilyProvider<LiveTranscriptNotifier, QString> liveTranscriptProvider{
    "liveTranscriptProvider", [](StateContainer& container, const QString& sessionId) {
        // Read as a dependency: another account gets notifiers of its own.
        sessionOf(container);
        LiveTranscriptReader reader = container.read(liveTranscriptReaderProvider).state().read;
        return std::make_unique<LiveTranscriptNotifier>(sessionId, std::move(reader));
    }};

LiveTranscriptEvents::~LiveTranscriptEvents()
{
    QObject::disconnect(_fromInbox);
}

void LiveTranscriptEvents::follow(QObject* inboxRouter)
{
    QObject::disconnect(_fromInbox);
    _fromInbox = {};
    if (auto* router = qobject_cast<ChatInboxRouter*>(inboxRouter))
        _fromInbox = connect(router, &ChatInboxRouter::meetingCaptures, this, [this](const InboxEvent& event) { take(event); });
}

void LiveTranscriptEvents::take(const InboxEvent& event)
{
    if (isDisposed() || event.kind != u"meeting.transcript.updated")
        return;
    setState(heldState() + 1);
    Q_EMIT updated(event);
}

const Provider<LiveTranscriptEvents> liveTranscriptEventsProvider{
    "liveTranscriptEventsProvider", [](StateContainer& container) {
        auto events = std::make_unique<LiveTranscriptEvents>();
        AccountSession* session = sessionOf(container);
        events->follow(session ? &session->inboxRouter() : nullptr);
        return events;
    }};

} // namespace tolvik
