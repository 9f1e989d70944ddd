#pragma once

#include "models/voice/dictation_state.h"
#include "services/dictation/dictation_service.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tolvik {

// An on-device recogniser. Results arrive on the interface thread.
class LiveSpeechEngine
{
public:
    virtual ~LiveSpeechEngine() = default;
    // False when it cannot listen now.
    virtual bool start(std::function<void(QString text, bool isFinal)> onResult,
                       std::function<void(QString error)> onError) = 0;
    virtual void stop() = 0;
};

// The live engine of this platform: none, there is no on-device recogniser on Linux.
std::shared_ptr<LiveSpeechEngine> liveSpeechEngine();

// The composer's field as what live dictation writes into.
struct ControllerDictationTarget
{
    std::function<QString()> text;
    // Replaces the whole text and puts the cursor at `cursor`.
    std::function<void(QString text, qsizetype cursor)> write;
    std::function<bool()> hasFocus;
    std::function<void()> afterWrite;
};

// One dictation session over a text field: recognised text goes in as runs,
// which the corrector may replace when the session stops. At most one session
// is open at a time.
class LiveDictation final : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kFinishWaitMs = 3000;

    using Corrector = std::function<QCoro::Task<QList<RunReplacement>>(QList<DictatedRun> runs)>;
    struct Hooks
    {
        // A correction changed the text; the action restores the words before it.
        std::function<void(std::function<void()> undo)> corrected;
        std::function<void(QString text)> message;
        // The shown correction can no longer be undone.
        std::function<void()> correctionGone;
    };

    LiveDictation(ControllerDictationTarget target, std::shared_ptr<LiveSpeechEngine> engine, Corrector corrector,
                  Hooks hooks, QObject* parent = nullptr);
    ~LiveDictation() override;

    DictationState state() const { return _state; }
    bool isOpen() const { return _open; }

    // False while a session is open or when the recogniser cannot start.
    bool start();
    // Stops listening, then corrects and closes.
    void stop();
    // True without a session; false when a finish is already under way or the
    // session was cancelled meanwhile. Waits at most 3 s for the corrections.
    [[nodiscard]] QCoro::Task<bool> finish();
    // Aborts without corrections.
    void cancel();
    // False while a session is open; otherwise the text goes at the end as one
    // dictated run, which is then corrected.
    bool dictateText(const QString& text);
    // The user edited the field: runs no longer found where they were are kept out of the corrections.
    void observe();
    void dispose() { cancel(); }

Q_SIGNALS:
    void stateChanged();

private:
    struct Run
    {
        QString id;
        QString source;
        QString text;
        qsizetype start = 0;
    };
    struct AppliedCorrection
    {
        qsizetype start = 0;
        QString before;
        QString after;
    };
    void setState(DictationState state);
    void undoCorrections(const QList<AppliedCorrection>& applied);
    std::function<void()> undoActionFor(QList<AppliedCorrection> applied);
    static QList<AppliedCorrection> applyRunReplacements(QString& text, QList<std::pair<qsizetype, std::pair<QString, QString>>> edits);
    void onResult(const QString& text, bool isFinal);
    void write(const QString& text, qsizetype cursor);
    QString newRunId();
    [[nodiscard]] QCoro::Task<bool> correctRuns(QList<Run> runs, bool announce);

    ControllerDictationTarget _target;
    std::shared_ptr<LiveSpeechEngine> _engine;
    Corrector _corrector;
    Hooks _hooks;
    DictationState _state = DictationState::idle;
    bool _open = false;
    bool _finishing = false;
    quint64 _session = 0;
    quint64 _runCount = 0;
    QList<Run> _runs;
    std::optional<Run> _partial;
    bool _correctionShown = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace tolvik
