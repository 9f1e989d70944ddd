#include "providers/chat/composer/live_dictation.h"

#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QPointer>

namespace tolvik {

namespace {

using LiveDictationAnswer = std::optional<QList<RunReplacement>>;

void liveDictationLog(const QString& text)
{
    logWarning("chat.dictation", text);
}

// Completes `done` when `task` ends, however it ends.
QCoro::Task<void> liveDictationSignalWhen(QCoro::Task<void> task, Completer<void> done)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        liveDictationLog(QStringLiteral("recogniser did not stop: ") + QString::fromUtf8(error.what()));
    }
    done.complete();
}

QCoro::Task<void> liveDictationSignalAfter(Completer<void> first, Completer<void> done)
{
    co_await first.task();
    done.complete();
}

QCoro::Task<void> liveDictationAsk(LiveDictation::Corrector correct, QList<DictationRun> runs,
                                   Completer<LiveDictationAnswer> answer)
{
    try {
        auto asking = correct(std::move(runs));
        answer.complete(LiveDictationAnswer(co_await std::move(asking)));
    } catch (const std::exception& error) {
        // The text stays as dictated.
        liveDictationLog(QStringLiteral("dictation not corrected: ") + QString::fromUtf8(error.what()));
        answer.complete(LiveDictationAnswer());
    }
}

QCoro::Task<void> liveDictationGiveUp(Completer<void> gaveUp, Completer<LiveDictationAnswer> answer)
{
    co_await gaveUp.task();
    answer.complete(LiveDictationAnswer());
}

} // namespace

LiveDictation::LiveDictation(ControllerDictationTarget target, std::shared_ptr<LiveSpeechEngine> engine,
                             Corrector correct, Hooks hooks, Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , _target(std::move(target))
    , _engine(std::move(engine))
    , _correct(std::move(correct))
    , _hooks(std::move(hooks))
    , _scheduler(&scheduler)
{
}

LiveDictation::~LiveDictation()
{
    _disposed = true;
    _alive.invalidate();
    if (SessionPtr session = _current) {
        session->cancelled = true;
        if (session->speech)
            session->speech->abort();
        close(session);
    }
}

void LiveDictation::setState(DictationState state)
{
    if (_state == state || _disposed)
        return;
    _state = state;
    Q_EMIT stateChanged();
}

void LiveDictation::sync(Session& session)
{
    const auto [cursor, text] = _target.read();
    session.draft.observe(text, cursor);
}

void LiveDictation::write(Session& session, const std::optional<TextEdit>& edit)
{
    if (edit && !session.closed)
        _target.apply({*edit});
}

QCoro::Task<bool> LiveDictation::start()
{
    if (_current || !_engine)
        co_return false;
    const auto [cursor, text] = _target.read();
    auto session = std::make_shared<Session>(DictationDraft::start(text, cursor));
    _current = session;
    const AliveGuard alive = _alive.guard();
    const std::weak_ptr<Session> weak = session;
    QPointer<LiveDictation> self(this);
    auto onErrorCallback = [self, weak](QString message) {
        if (auto open = weak.lock(); open && self)
            self->onError(open, message);
    };
    auto onSegmentCallback = [self, weak](SpeechSegment segment) {
        if (auto open = weak.lock(); open && self)
            self->onSegment(open, segment);
    };
    std::shared_ptr<LiveSpeech> speech;
    try {
        auto starting = _engine->start(std::move(onErrorCallback), std::move(onSegmentCallback));
        speech = co_await std::move(starting);
    } catch (const std::exception& error) {
        liveDictationLog(QStringLiteral("recogniser did not start: ") + QString::fromUtf8(error.what()));
        speech.reset();
    }
    if (!alive) {
        if (speech)
            speech->abort();
        co_return false;
    }
    if (!speech) {
        if (_current == session)
            _current.reset();
        co_return false;
    }
    session->speech = speech;
    if (session->closed || session->stopping)
        speech->abort();
    else
        setState(DictationState::listening);
    co_return true;
}

void LiveDictation::onSegment(const SessionPtr& session, const SpeechSegment& segment)
{
    if (session->closed)
        return;
    sync(*session);
    write(*session, session->draft.setSegment(segment.segmentId, segment.text,
                                              SegmentInfo{segment.confidence, segment.alternatives}));
}

void LiveDictation::onError(const SessionPtr& session, const QString& message)
{
    if (session->closed)
        return;
    if (_hooks.onError)
        _hooks.onError(message);
    spawn(stopSession(session), "dictation stop");
}

bool LiveDictation::dictateText(const QString& text)
{
    if (_current)
        return false;
    const QString field = _target.read().second;
    auto session = std::make_shared<Session>(DictationDraft::start(field, field.size()));
    _current = session;
    write(*session, session->draft.setSegment(QStringLiteral("recording"), text));
    spawn(stopSession(session), "dictation corrections");
    return true;
}

QCoro::Task<void> LiveDictation::stopSession(SessionPtr session)
{
    if (!session->stopping) {
        session->stopping = Completer<void>();
        spawn(runStop(session), "dictation stop");
    }
    const Completer<void> stopping = *session->stopping;
    co_await stopping.task();
}

QCoro::Task<void> LiveDictation::runStop(SessionPtr session)
{
    const AliveGuard alive = _alive.guard();
    if (session->speech) {
        Completer<void> either;
        spawn(liveDictationSignalWhen(session->speech->stop(), either), "recogniser stop");
        spawn(liveDictationSignalAfter(session->gaveUp, either), "recogniser stop bound");
        co_await either.task();
    }
    if (alive && !session->closed) {
        sync(*session);
        co_await correct(session);
    }
    if (alive)
        close(session);
    session->stopping->complete();
}

QCoro::Task<void> LiveDictation::correct(SessionPtr session)
{
    if (!session->draft.hasDictation() || session->closed || !_correct)
        co_return;
    const AliveGuard alive = _alive.guard();
    const QList<DictationRun> sent = session->draft.snapshot();
    setState(DictationState::correcting);
    Completer<LiveDictationAnswer> answer;
    spawn(liveDictationAsk(_correct, sent, answer), "dictation corrections");
    spawn(liveDictationGiveUp(session->gaveUp, answer), "dictation corrections bound");
    const LiveDictationAnswer replacements = co_await answer.task();
    if (!alive || !replacements || replacements->isEmpty() || session->closed)
        co_return;
    sync(*session);
    const DictationDraft::Applied applied = session->draft.applyCorrections(*replacements, sent);
    if (applied.edits.isEmpty())
        co_return;
    _target.apply(applied.edits);
    if (session->finishing)
        co_return;
    _undoOffered = true;
    if (_hooks.onCorrected) {
        QPointer<LiveDictation> self(this);
        const QStringList ids = applied.ids;
        _hooks.onCorrected([self, session, ids] {
            if (self)
                self->undoCorrection(session, ids);
        });
    }
}

void LiveDictation::undoCorrection(const SessionPtr& session, const QStringList& ids)
{
    _undoOffered = false;
    sync(*session);
    const QList<TextEdit> edits = session->draft.undo(ids);
    if (!edits.isEmpty())
        _target.apply(edits);
}

void LiveDictation::close(SessionPtr session)
{
    session->closed = true;
    session->gaveUp.complete();
    if (_current == session) {
        _current.reset();
        setState(DictationState::idle);
    }
}

QCoro::Task<void> LiveDictation::stop()
{
    if (SessionPtr session = _current)
        co_await stopSession(session);
}

QCoro::Task<bool> LiveDictation::finish()
{
    SessionPtr session = _current;
    if (!session)
        co_return true;
    if (session->finishing)
        co_return false;
    session->finishing = true;
    Completer<void> gaveUp = session->gaveUp;
    TimerHandle bound = _scheduler->singleShot(kFinishWaitMs, [gaveUp]() mutable { gaveUp.complete(); });
    try {
        co_await stopSession(session);
    } catch (...) {
        bound.cancel();
        throw;
    }
    bound.cancel();
    co_return !session->cancelled;
}

void LiveDictation::cancel()
{
    if (_undoOffered) {
        _undoOffered = false;
        if (_hooks.onCorrectedDismissed)
            _hooks.onCorrectedDismissed();
    }
    if (SessionPtr session = _current) {
        session->cancelled = true;
        if (session->speech)
            session->speech->abort();
        close(session);
    }
}

void LiveDictation::observe()
{
    if (_current && !_current->closed)
        sync(*_current);
}

void LiveDictation::dispose()
{
    cancel();
    _disposed = true;
}

} // namespace tolvik
