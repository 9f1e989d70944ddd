#include "providers/calls/call_speakers.h"

#include "services/backend/backend_api_exception.h"

#include <exception>
#include <stdexcept>
#include <utility>

namespace tolvik {

QString CallSpeakersState::nameOf(const QString& label) const
{
    const auto found = renames.constFind(label);
    if (found != renames.constEnd() && found->status != SpeakerRenameStatus::failed)
        return found->name;
    return label;
}

QStringList CallSpeakersState::unnamedLabels() const
{
    QStringList labels;
    if (!speakers.value)
        return labels;
    for (const TranscriptSpeaker& speaker : *speakers.value) {
        if (isUnnamedSpeaker(nameOf(speaker.label)))
            labels << speaker.label;
    }
    return labels;
}

int CallSpeakersState::linesOf(const QString& label) const
{
    int count = 0;
    for (const TranscriptTurn& turn : turns)
        count += turn.speaker == label ? 1 : 0;
    return count;
}

QString speakerRenameRefusal(const std::exception& error)
{
    const auto* refusal = dynamic_cast<const BackendApiException*>(&error);
    if (!refusal)
        return QString::fromLatin1(CallSpeakersNotifier::kRetryMessage);
    if (refusal->code() == QLatin1String("transcript_changed"))
        return QStringLiteral("The transcript changed while it was renamed. Try again.");
    if (refusal->code() == QLatin1String("not_member"))
        return QStringLiteral("That person isn't in this call's workspace.");
    if (!refusal->status() || *refusal->status() >= 500)
        return QString::fromLatin1(CallSpeakersNotifier::kRetryMessage);
    return refusal->message();
}

CallSpeakersNotifier::CallSpeakersNotifier(QString callKey, bool isLive,
                                           std::shared_ptr<const CallSpeakerRenameSender> send,
                                           std::function<void()> onRenamed)
    : StateNotifier<CallSpeakersState>(CallSpeakersState{})
    , _callKey(std::move(callKey))
    , _isLive(isLive)
    , _send(std::move(send))
    , _onRenamed(std::move(onRenamed))
{
}

CallSpeakersNotifier::~CallSpeakersNotifier()
{
    _alive.invalidate();
}

void CallSpeakersNotifier::onDispose()
{
    _alive.invalidate();
}

void CallSpeakersNotifier::setRename(const QString& label, SpeakerRename rename)
{
    CallSpeakersState next = heldState();
    next.renames.insert(label, std::move(rename));
    setState(std::move(next));
}

QCoro::Task<std::optional<LearnedTranscriptWord>> CallSpeakersNotifier::rename(QString label, QString name,
                                                                               std::optional<QString> userId,
                                                                               bool merge)
{
    const auto current = heldState().renames.constFind(label);
    if (current != heldState().renames.constEnd() && current->status == SpeakerRenameStatus::sending)
        co_return std::nullopt;
    const std::optional<QString> cleaned = speakerName(name);
    if (!cleaned) {
        setRename(label, SpeakerRename{name, userId, SpeakerRenameStatus::failed, QString::fromLatin1(kLocalRefusal), false});
        co_return std::nullopt;
    }
    if (*cleaned == label)
        co_return std::nullopt;
    const AliveGuard alive = _alive.guard();
    setRename(label, SpeakerRename{*cleaned, userId, SpeakerRenameStatus::sending, std::nullopt, false});

    CallBackendClient::SpeakerRename request;
    if (_isLive)
        request.voice = label;
    else
        request.speaker = label;
    request.name = *cleaned;
    request.userId = userId;
    request.merge = merge;

    std::optional<LearnedTranscriptWord> learned;
    SpeakerRename outcome{*cleaned, userId, SpeakerRenameStatus::done, std::nullopt, false};
    try {
        if (!_send || !*_send)
            throw std::runtime_error("no rename sender");
        learned = co_await (*_send)(_callKey, std::move(request));
    } catch (const BackendApiException& refusal) {
        outcome.status = SpeakerRenameStatus::failed;
        if (refusal.code() == QLatin1String("name_taken")) {
            outcome.error = QStringLiteral("Another voice is already named ") + *cleaned + u'.';
            outcome.canMerge = true;
        } else {
            outcome.error = speakerRenameRefusal(refusal);
        }
    } catch (const std::exception&) {
        outcome.status = SpeakerRenameStatus::failed;
        outcome.error = QString::fromLatin1(kRetryMessage);
    }
    if (outcome.status == SpeakerRenameStatus::failed)
        learned.reset();
    if (alive) {
        const bool done = outcome.status == SpeakerRenameStatus::done;
        setRename(label, std::move(outcome));
        if (done && _onRenamed)
            _onRenamed();
    }
    co_return learned;
}

QCoro::Task<std::optional<LearnedTranscriptWord>> CallSpeakersNotifier::merge(QString label)
{
    const auto found = heldState().renames.constFind(label);
    if (found == heldState().renames.constEnd() || !found->canMerge)
        co_return std::nullopt;
    const SpeakerRename refused = *found;
    co_return co_await rename(std::move(label), refused.name, refused.userId, true);
}

void CallSpeakersNotifier::settle(const std::function<bool(const QString&, const SpeakerRename&)>& shows)
{
    QMap<QString, SpeakerRename> kept;
    bool dropped = false;
    for (auto it = heldState().renames.constBegin(); it != heldState().renames.constEnd(); ++it) {
        if (it->status == SpeakerRenameStatus::done && shows(it.key(), *it)) {
            dropped = true;
            continue;
        }
        kept.insert(it.key(), *it);
    }
    if (!dropped)
        return;
    CallSpeakersState next = heldState();
    next.renames = std::move(kept);
    setState(std::move(next));
}

void CallSpeakersNotifier::liveLinesRead(const QList<std::pair<QString, QString>>& voiceNames)
{
    settle([&voiceNames](const QString& label, const SpeakerRename& rename) {
        return voiceNames.contains(std::make_pair(label, rename.name));
    });
}

void CallSpeakersNotifier::documentMissing(const QString& error)
{
    CallSpeakersState next = heldState();
    next.documentAbsent = true;
    if (!next.speakers.value) {
        next.speakers.isLoading = false;
        next.speakers.error = error;
    }
    setState(std::move(next));
}

void CallSpeakersNotifier::readAgain()
{
    if (_onRenamed)
        _onRenamed();
}

void CallSpeakersNotifier::transcriptRead(const CallTranscriptRead& document)
{
    if (document.value) {
        CallSpeakersState next = heldState();
        next.documentAbsent = false;
        next.turns = transcriptTurns(*document.value);
        next.speakers.value = speakersOfTurns(next.turns);
        next.speakers.isLoading = false;
        next.speakers.error.reset();
        setState(std::move(next));
        return;
    }
    if (document.error && !document.isLoading) {
        if (heldState().speakers.value)
            return;
        CallSpeakersState next = heldState();
        next.speakers.isLoading = false;
        next.speakers.error = document.error;
        setState(std::move(next));
    }
}

} // namespace tolvik
