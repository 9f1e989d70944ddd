#include "core/onboarding/onboarding_chat_controller.h"

#include "utils/async/completer.h"
#include "utils/async/scheduler_wait.h"
#include "utils/time/clock.h"

#include <QPointer>

namespace tolvik {

// What a playing script needs. Shared with the script's coroutine, so a
// controller destroyed mid-delay leaves the script a state to stop on.
struct OnboardingChatController::Core
{
    Scheduler* scheduler = nullptr;
    QPointer<OnboardingChatController> owner;
    bool playing = false;
    bool disposed = false;
    std::optional<Completer<QString>> pending;
    QList<OnboardingChatMessage> messages;

    // Delivered on a later turn, unless the streams closed meanwhile.
    template <typename Emit>
    void publish(Emit emit)
    {
        if (disposed || !owner)
            return;
        QPointer<OnboardingChatController> target = owner;
        QMetaObject::invokeMethod(
            owner.data(),
            [target, emit = std::move(emit)] {
                if (target && !target->_core->disposed)
                    emit(*target);
            },
            Qt::QueuedConnection);
    }

    void append(OnboardingChatMessage line)
    {
        if (disposed)
            return;
        messages.append(line);
        publish([line](OnboardingChatController& c) { Q_EMIT c.messageAdded(line); });
    }
    void typing(bool on)
    {
        publish([on](OnboardingChatController& c) { Q_EMIT c.typingChanged(on); });
    }
    void hint(std::optional<QString> text)
    {
        publish([text](OnboardingChatController& c) { Q_EMIT c.waitingForInputChanged(text); });
    }
    void offer(std::optional<QStringList> options)
    {
        publish([options](OnboardingChatController& c) { Q_EMIT c.optionsChanged(options); });
    }
    void phase(OnboardingPhase reached)
    {
        publish([reached](OnboardingChatController& c) { Q_EMIT c.phaseReached(reached); });
    }
    QCoro::Task<QString> awaitAnswer()
    {
        Completer<QString> answer;
        pending = answer;
        return answer.task();
    }
};

namespace {

// Typing on, the delay, typing off; false when the controller was disposed meanwhile.
template <typename CoreT>
QCoro::Task<bool> onboardingTyped(std::shared_ptr<CoreT> core, qint64 ms)
{
    core->typing(true);
    co_await waitOn(*core->scheduler, ms);
    if (core->disposed)
        co_return false;
    core->typing(false);
    co_return true;
}

template <typename CoreT>
QCoro::Task<void> onboardingPlay(std::shared_ptr<CoreT> core, QList<ScriptMessage> lines)
{
    if (core->playing)
        co_return;
    core->playing = true;
    for (const ScriptMessage& line : lines) {
        if (core->disposed)
            break;
        if (line.phase)
            core->phase(*line.phase);
        if (line.text.isEmpty()) {
            co_await waitOn(*core->scheduler, line.delayMs);
            if (core->disposed)
                break;
            continue;
        }
        if (!line.waitsForInput && !co_await onboardingTyped(core, line.delayMs))
            break;
        const OnboardingChatMessage shown{line.speaker, line.text, false};
        if (line.speaker == Speaker::system && line.text.startsWith(QLatin1String("PASSKEY_"))) {
            core->append(shown);
            continue;
        }
        if (line.options && !line.options->isEmpty()) {
            // An offered answer waits a second delay before its line shows.
            if (!co_await onboardingTyped(core, line.delayMs))
                break;
            core->append(shown);
            core->offer(line.options);
            co_await core->awaitAnswer();
            continue;
        }
        if (!line.waitsForInput) {
            core->append(shown);
            continue;
        }
        if (!co_await onboardingTyped(core, line.delayMs))
            break;
        core->append(shown);
        core->hint(line.inputHint.value_or(QString::fromLatin1(OnboardingScripts::kDefaultHint)));
        co_await core->awaitAnswer();
    }
    core->playing = false;
}

} // namespace

OnboardingChatController::OnboardingChatController(Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , _core(std::make_shared<Core>())
{
    _core->scheduler = &scheduler;
    _core->owner = this;
}

OnboardingChatController::~OnboardingChatController()
{
    dispose();
}

QCoro::Task<void> OnboardingChatController::runScript(QList<ScriptMessage> lines)
{
    return onboardingPlay(_core, std::move(lines));
}

QCoro::Task<void> OnboardingChatController::runIntroScript()
{
    return runScript(OnboardingScripts::intro());
}

QCoro::Task<void> OnboardingChatController::runEggScript()
{
    return runScript(OnboardingScripts::egg());
}

QCoro::Task<void> OnboardingChatController::runHatchScript()
{
    return runScript(OnboardingScripts::hatch());
}

QCoro::Task<void> OnboardingChatController::runReturningUser(QString username)
{
    return runScript(OnboardingScripts::returningUser(username));
}

QCoro::Task<void> OnboardingChatController::runAfterUsername(QString username)
{
    _core->append({Speaker::system, username, true});
    return runScript(OnboardingScripts::afterUsername(username));
}

QCoro::Task<void> OnboardingChatController::runAfterNaming(QString name)
{
    _core->append({Speaker::system, name, true});
    return runScript(OnboardingScripts::afterNaming(name));
}

QCoro::Task<void> OnboardingChatController::runWendoIntro(QString name)
{
    return runScript(OnboardingScripts::wendoIntro(name));
}

void OnboardingChatController::submitInput(const QString& text)
{
    if (!_core->pending || _core->pending->isDone())
        return;
    _core->hint(std::nullopt);
    _core->offer(std::nullopt);
    Completer<QString> answer = *std::exchange(_core->pending, std::nullopt);
    answer.complete(text);
}

void OnboardingChatController::submitOption(const QString& option)
{
    _core->append({Speaker::system, option, true});
    submitInput(option);
}

void OnboardingChatController::addZimoMessage(const QString& text)
{
    _core->append({Speaker::zimo, text, false});
}

void OnboardingChatController::addSystemMessage()
{
    _core->append({Speaker::system, QStringLiteral("Identity secured."), false});
}

void OnboardingChatController::dispose()
{
    if (_core->disposed)
        return;
    _core->disposed = true;
    if (_core->pending) {
        Completer<QString> answer = *std::exchange(_core->pending, std::nullopt);
        answer.complete(QString());
    }
}

bool OnboardingChatController::isPlaying() const
{
    return _core->playing;
}

bool OnboardingChatController::isWaiting() const
{
    return _core->pending && !_core->pending->isDone();
}

bool OnboardingChatController::isDisposed() const
{
    return _core->disposed;
}

const QList<OnboardingChatMessage>& OnboardingChatController::messages() const
{
    return _core->messages;
}

} // namespace tolvik

#include "moc_onboarding_chat_controller.cpp"
