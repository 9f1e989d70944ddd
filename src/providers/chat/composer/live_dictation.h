#pragma once

#include "core/dictation/dictation_draft.h"
#include "core/dictation/dictation_target.h"
#include "models/voice/dictation_state.h"
#include "providers/chat/composer/live_speech_engine.h"
#include "utils/async/alive_token.h"
#include "utils/async/completer.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tolvik {

// Dictation into one text field while the user may keep typing: partial results go in at once,
// the draft absorbs the typing, and when listening ends the runs are sent for correction. At most
// one dictation is open at a time. Everything runs on the interface thread.
class LiveDictation final : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kFinishWaitMs = 3000;

    using Corrector = std::function<QCoro::Task<QList<RunReplacement>>(QList<DictationRun> runs)>;
    struct Hooks
    {
        // A correction changed the text; the action puts the words before it back.
        std::function<void(std::function<void()> undo)> onCorrected;
        std::function<void(QString message)> onError;
        // The offered undo is withdrawn.
        std::function<void()> onCorrectedDismissed;
    };

    LiveDictation(ControllerDictationTarget target, std::shared_ptr<LiveSpeechEngine> engine, Corrector correct,
                  Hooks hooks, Scheduler& scheduler, QObject* parent = nullptr);
    ~LiveDictation() override;

    DictationState state() const { return _state; }
    bool isOpen() const { return _current != nullptr; }

    // False while a dictation is open or when the recogniser does not start.
    [[nodiscard]] QCoro::Task<bool> start();
    // False while a dictation is open; otherwise the transcript goes at the end of the field as
    // one dictated segment, which is then corrected.
    bool dictateText(const QString& text);
    // Ends listening and corrects; completes with the whole stop sequence.
    [[nodiscard]] QCoro::Task<void> stop();
    // As stop, bounded to 3 s and without the undo offer (the text is about to be sent). True
    // without a dictation; false when already finishing or cancelled meanwhile.
    [[nodiscard]] QCoro::Task<bool> finish();
    // Ends at once without correction and withdraws the undo offer.
    void cancel();
    // The field's text changed: absorbs the typing while a dictation is open.
    void observe();
    void dispose();

Q_SIGNALS:
    void stateChanged();

private:
    struct Session
    {
        explicit Session(DictationDraft d) : draft(std::move(d)) {}
        DictationDraft draft;
        std::shared_ptr<LiveSpeech> speech;
        std::optional<Completer<void>> stopping;
        Completer<void> gaveUp;
        bool finishing = false;
        bool cancelled = false;
        bool closed = false;
    };
    using SessionPtr = std::shared_ptr<Session>;

    void setState(DictationState state);
    void sync(Session& session);
    void write(Session& session, const std::optional<TextEdit>& edit);
    void onSegment(const SessionPtr& session, const SpeechSegment& segment);
    void onError(const SessionPtr& session, const QString& message);
    QCoro::Task<void> stopSession(SessionPtr session);
    QCoro::Task<void> runStop(SessionPtr session);
    QCoro::Task<void> correct(SessionPtr session);
    void close(SessionPtr session);
    void undoCorrection(const SessionPtr& session, const QStringList& ids);

    ControllerDictationTarget _target;
    std::shared_ptr<LiveSpeechEngine> _engine;
    Corrector _correct;
    Hooks _hooks;
    Scheduler* _scheduler;
    DictationState _state = DictationState::idle;
    SessionPtr _current;
    bool _undoOffered = false;
    bool _disposed = false;
    AliveToken _alive;
};

} // namespace tolvik
