#include "screens/meetings/speaker_learned_word.h"

#include "models/teams/workspace_settings_records.h"
#include "providers/state/state_container.h"
#include "providers/teams/transcript_words_notifier.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/common/undo_snack_bar.h"

#include <QPointer>

namespace tolvik {

quint64 tellLearnedWord(SnackBarHost* host, StateContainer& state, const LearnedTranscriptWord& learned)
{
    if (!host)
        return 0;
    // The words holder is made again for each account: its user says who renamed.
    const QString actingUser = state.read(transcriptWordsProvider(learned.teamId)).userId();
    QPointer<StateContainer> container(&state);
    UndoStep undo = [container, learned, actingUser]() -> QCoro::Task<std::optional<QString>> {
        if (!container)
            co_return std::nullopt;
        TranscriptWordsNotifier& words = container->read(transcriptWordsProvider(learned.teamId));
        if (words.userId() != actingUser)
            co_return std::nullopt;
        co_await words.remove(learned.word);
        if (!container)
            co_return std::nullopt;
        const TranscriptWordsNotifier& after = container->read(transcriptWordsProvider(learned.teamId));
        if (after.userId() != actingUser)
            co_return std::nullopt;
        const auto error = after.state().removeErrors.constFind(TranscriptWords::keyOf(learned.word));
        if (error == after.state().removeErrors.constEnd())
            co_return std::nullopt;
        co_return QStringLiteral("Couldn't remove ") + learned.word + QStringLiteral(". ") + *error;
    };
    return showUndoSnackBar(host, QStringLiteral("Added ") + learned.word + QStringLiteral(" to transcript words"),
                            std::move(undo));
}

void tellWhenLearned(SnackBarHost* host, StateContainer& state,
                     QCoro::Task<std::optional<LearnedTranscriptWord>> rename)
{
    // Taken now: the picker that asked is about to close.
    QPointer<SnackBarHost> shownIn(host);
    QPointer<StateContainer> container(&state);
    spawn([](QCoro::Task<std::optional<LearnedTranscriptWord>> answer, QPointer<SnackBarHost> hostNow,
             QPointer<StateContainer> stateNow) -> QCoro::Task<void> {
        const std::optional<LearnedTranscriptWord> learned = co_await std::move(answer);
        if (learned && hostNow && stateNow)
            tellLearnedWord(hostNow.data(), *stateNow, *learned);
    }(std::move(rename), shownIn, container), "tellWhenLearned");
}

} // namespace tolvik
