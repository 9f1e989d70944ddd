#pragma once

#include "core/onboarding/onboarding_script.h"

#include <qcoro/qcorotask.h>

#include <QObject>

#include <memory>
#include <optional>

namespace tolvik {

class Scheduler;

// Plays the first-run scripts: a typing indicator before each line, the lines
// one by one, the animation phases, and stops at lines that wait for the user.
// Only one script plays at a time; one started meanwhile is dropped. Takes no
// decisions: the page answers its waits and starts the next script.
//
// The signals are its streams. Each is delivered on a later turn of the event
// loop than the step that published it, and nothing is delivered once disposed.
class OnboardingChatController final : public QObject
{
    Q_OBJECT

public:
    explicit OnboardingChatController(Scheduler& scheduler, QObject* parent = nullptr);
    ~OnboardingChatController() override;

    // Each completes when its script has ended (or was dropped or stopped).
    [[nodiscard]] QCoro::Task<void> runIntroScript();
    [[nodiscard]] QCoro::Task<void> runEggScript();
    [[nodiscard]] QCoro::Task<void> runHatchScript();
    [[nodiscard]] QCoro::Task<void> runReturningUser(QString username);
    // Echo the text as the user's line first, then play.
    [[nodiscard]] QCoro::Task<void> runAfterUsername(QString username);
    [[nodiscard]] QCoro::Task<void> runAfterNaming(QString name);
    [[nodiscard]] QCoro::Task<void> runWendoIntro(QString name);
    // Plays any lines (the fixed scripts above are made of these).
    [[nodiscard]] QCoro::Task<void> runScript(QList<ScriptMessage> lines);

    // Answers the pending wait; nothing when none is pending.
    void submitInput(const QString& text);
    // Echoes the option as the user's line (even with no wait), then answers like submitInput.
    void submitOption(const QString& option);
    void addZimoMessage(const QString& text);
    // The system line "Identity secured.".
    void addSystemMessage();
    // Stops everything: a pending wait is answered with "" so its script ends,
    // a script inside a delay ends when the delay does, the streams close.
    void dispose();

    bool isPlaying() const;
    bool isWaiting() const;
    bool isDisposed() const;
    const QList<OnboardingChatMessage>& messages() const;

Q_SIGNALS:
    void messageAdded(const tolvik::OnboardingChatMessage& message);
    void typingChanged(bool typing);
    // The hint when a text wait starts; none when it ends.
    void waitingForInputChanged(const std::optional<QString>& hint);
    // The offered answers when an option wait starts; none when it ends.
    void optionsChanged(const std::optional<QStringList>& options);
    void phaseReached(tolvik::OnboardingPhase phase);

private:
    struct Core;
    friend struct Core;
    std::shared_ptr<Core> _core;
};

} // namespace tolvik
