#include "providers/chat/composer/live_dictation.h"

#include "utils/async/spawn.h"
#include "utils/async/with_timeout.h"
#include "utils/logging/logging.h"

#include <QPointer>

#include <algorithm>

namespace tolvik {

namespace live_dictation_detail {

void logCorrectionFailure(const QString& text)
{
    logWarning("chat.dictation", QStringLiteral("dictation not corrected: ") + text);
}

using Edit = std::pair<qsizetype, std::pair<QString, QString>>;

bool editStartsLater(const Edit& a, const Edit& b)
{
    return a.first > b.first;
}

} // namespace live_dictation_detail

// Replaces the runs' text where it still stands, last first so earlier offsets hold.
QList<LiveDictation::AppliedCorrection> LiveDictation::applyRunReplacements(QString& text, QList<std::pair<qsizetype, std::pair<QString, QString>>> edits)
{
    std::sort(edits.begin(), edits.end(), &live_dictation_detail::editStartsLater);
    QList<AppliedCorrection> applied;
    for (const auto& [start, change] : std::as_const(edits)) {
        const auto& [before, after] = change;
        if (before == after || start < 0 || text.mid(start, before.size()) != before)
            continue;
        text.replace(start, before.size(), after);
        applied.append({start, before, after});
    }
    return applied;
}

void LiveDictation::undoCorrections(const QList<AppliedCorrection>& applied)
{
    QString now = _target.text ? _target.text() : QString();
    // Applied last-first: undone first-first, each offset is exact again when its turn comes.
    bool changed = false;
    for (auto it = applied.crbegin(); it != applied.crend(); ++it) {
        if (now.mid(it->start, it->after.size()) != it->after)
            continue;
        now.replace(it->start, it->after.size(), it->before);
        changed = true;
    }
    _correctionShown = false;
    if (changed)
        write(now, now.size());
}

std::function<void()> LiveDictation::undoActionFor(QList<AppliedCorrection> applied)
{
    QPointer<LiveDictation> self(this);
    return [self, applied] {
        if (self)
            self->undoCorrections(applied);
    };
}

std::shared_ptr<LiveSpeechEngine> liveSpeechEngine()
{
    return nullptr;
}

LiveDictation::LiveDictation(ControllerDictationTarget target, std::shared_ptr<LiveSpeechEngine> engine,
                             Corrector corrector, Hooks hooks, QObject* parent)
    : QObject(parent), _target(std::move(target)), _engine(std::move(engine)), _corrector(std::move(corrector)),
      _hooks(std::move(hooks))
{
}

LiveDictation::~LiveDictation()
{
    *_alive = false;
    if (_open && _engine)
        _engine->stop();
}

void LiveDictation::setState(DictationState state)
{
    if (_state == state)
        return;
    _state = state;
    Q_EMIT stateChanged();
}

QString LiveDictation::newRunId()
{
    return QStringLiteral("run_%1").arg(++_runCount);
}

void LiveDictation::write(const QString& text, qsizetype cursor)
{
    if (_target.write)
        _target.write(text, cursor);
    if (_target.afterWrite)
        _target.afterWrite();
}

bool LiveDictation::start()
{
    if (_open || !_engine)
        return false;
    const quint64 session = ++_session;
    const std::shared_ptr<bool> alive = _alive;
    // Open before the engine starts: it may answer at once.
    _open = true;
    _runs.clear();
    _partial.reset();
    _state = DictationState::listening;
    const bool started = _engine->start(
        [this, alive, session](QString text, bool isFinal) {
            if (*alive && _session == session && _state == DictationState::listening)
                onResult(text, isFinal);
        },
        [this, alive, session](QString error) {
            if (!*alive || _session != session)
                return;
            if (_hooks.message)
                _hooks.message(error);
            cancel();
        });
    if (!started) {
        _open = false;
        _state = DictationState::idle;
        _runs.clear();
        _partial.reset();
        ++_session;
        return false;
    }
    Q_EMIT stateChanged();
    return true;
}

void LiveDictation::onResult(const QString& text, bool isFinal)
{
    QString current = _target.text ? _target.text() : QString();
    if (!_partial) {
        const QString separator = DictationService::append(current, text).chopped(text.size());
        current += separator;
        _partial = Run{newRunId(), QStringLiteral("live"), QString(), current.size()};
    }
    current.replace(_partial->start, _partial->text.size(), text);
    _partial->text = text;
    write(current, _partial->start + text.size());
    if (isFinal) {
        if (!text.trimmed().isEmpty())
            _runs.append(*_partial);
        _partial.reset();
    }
}

void LiveDictation::observe()
{
    if (!_open)
        return;
    const QString current = _target.text ? _target.text() : QString();
    _runs.removeIf([&current](const Run& run) { return current.mid(run.start, run.text.size()) != run.text; });
    if (_partial && current.mid(_partial->start, _partial->text.size()) != _partial->text)
        _partial.reset();
}

void LiveDictation::stop()
{
    if (!_open || _state != DictationState::listening)
        return;
    if (_engine)
        _engine->stop();
    QList<Run> runs = _runs;
    if (_partial && !_partial->text.trimmed().isEmpty())
        runs.append(*_partial);
    _partial.reset();
    if (runs.isEmpty()) {
        _open = false;
        setState(DictationState::idle);
        return;
    }
    spawn(correctRuns(std::move(runs), true), "dictation corrections");
}

QCoro::Task<bool> LiveDictation::finish()
{
    if (!_open)
        co_return true;
    if (_finishing)
        co_return false;
    _finishing = true;
    const quint64 session = _session;
    const std::shared_ptr<bool> alive = _alive;
    if (_engine)
        _engine->stop();
    QList<Run> runs = _runs;
    if (_partial && !_partial->text.trimmed().isEmpty())
        runs.append(*_partial);
    _partial.reset();
    bool ok = true;
    if (!runs.isEmpty()) {
        try {
            ok = co_await withTimeout(correctRuns(std::move(runs), false), kFinishWaitMs);
        } catch (const TimeoutError&) {
            // The text is sent as it stands.
            ok = true;
        }
    }
    if (!*alive)
        co_return false;
    const bool cancelled = _session != session || !ok;
    _finishing = false;
    if (!cancelled) {
        _open = false;
        setState(DictationState::idle);
    }
    co_return !cancelled;
}

void LiveDictation::cancel()
{
    if (_correctionShown && _hooks.correctionGone)
        _hooks.correctionGone();
    _correctionShown = false;
    if (_open && _engine)
        _engine->stop();
    ++_session;
    _open = false;
    _finishing = false;
    _runs.clear();
    _partial.reset();
    setState(DictationState::idle);
}

bool LiveDictation::dictateText(const QString& text)
{
    if (_open)
        return false;
    QString current = _target.text ? _target.text() : QString();
    current += DictationService::append(current, text);
    const Run run{newRunId(), QStringLiteral("recorded"), text, current.size() - text.size()};
    write(current, current.size());
    _open = true;
    ++_session;
    spawn(correctRuns({run}, true), "dictation corrections");
    return true;
}

QCoro::Task<bool> LiveDictation::correctRuns(QList<Run> runs, bool announce)
{
    namespace detail = live_dictation_detail;
    const quint64 session = _session;
    const std::shared_ptr<bool> alive = _alive;
    setState(DictationState::correcting);
    QList<DictatedRun> dictated;
    for (const Run& run : std::as_const(runs))
        dictated.append({run.id, run.source, run.text, std::nullopt, {}});
    QList<RunReplacement> replacements;
    try {
        if (_corrector)
            replacements = co_await _corrector(dictated);
    } catch (const std::exception& error) {
        detail::logCorrectionFailure(QString::fromUtf8(error.what()));
    }
    if (!*alive || _session != session)
        co_return false;
    QList<std::pair<qsizetype, std::pair<QString, QString>>> edits;
    for (const RunReplacement& replacement : std::as_const(replacements)) {
        for (const Run& run : std::as_const(runs)) {
            if (run.id == replacement.runId)
                edits.append({run.start, {run.text, replacement.text}});
        }
    }
    QString text = _target.text ? _target.text() : QString();
    const QList<AppliedCorrection> applied = applyRunReplacements(text, edits);
    if (!applied.isEmpty())
        write(text, text.size());
    _open = false;
    setState(DictationState::idle);
    if (!applied.isEmpty() && announce && _hooks.corrected) {
        _correctionShown = true;
        _hooks.corrected(undoActionFor(applied));
    }
    co_return true;
}

} // namespace tolvik
