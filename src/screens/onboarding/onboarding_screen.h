#pragma once

#include "core/onboarding/onboarding_script.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AsciiAnimationPanel;
class Clock;
class OnboardingChatController;
class Scheduler;
class StateContainer;
class WebAuthnService;

// What the first-run page speaks through.
struct OnboardingScreenDeps
{
    // None: one over the process keychain with this device's ceremony.
    std::shared_ptr<WebAuthnService> passkeys;
    Scheduler* scheduler = nullptr;      // none: the window's
    Clock* clock = nullptr;              // none: the window's
    std::function<QString()> backendUrl; // none: AppConstants::backendUrl()
    // Signs in with a passkey's tokens; none: the window's AuthNotifier::signInWithCustomToken.
    std::function<QCoro::Task<void>(QString accessToken, std::optional<QString> refreshToken)> signIn;
};

// The page at "/onboarding": a scripted first-run chat with Zimo beside (or,
// at 800 px and narrower, below) the text-art panel. The user picks a
// username, secures it with a passkey, names the hatched companion and lands
// on "/tasks". Without a passkey ceremony on this device the passkey step says
// so and points to "Login with email"; nothing is registered.
class OnboardingScreen final : public QWidget
{
    Q_OBJECT

public:
    using Navigate = std::function<void(const QString& location)>;

    static constexpr int kStackedWidth = 800;
    static constexpr int kStackedArtHeight = 200;
    static constexpr qint64 kReturningUserPauseMs = 2000;
    static constexpr qint64 kFinalPauseMs = 1500;
    static constexpr const char* kNoPasskeys = "Passkeys are not available on this device.";
    static constexpr const char* kUseEmail = "Use \"Login with email\" to continue.";

    using Deps = OnboardingScreenDeps;

    // `replace` moves to another location in place of this page.
    OnboardingScreen(StateContainer& state, Navigate replace, Deps deps = {}, QWidget* parent = nullptr);
    ~OnboardingScreen() override;

    OnboardingChatController& controller() const;
    AsciiAnimationPanel* artPanel() const { return _art; }
    bool isStacked() const { return _stacked; }
    bool isBusy() const { return _busy; }
    const std::optional<QString>& username() const { return _username; }
    const std::optional<QString>& companionName() const { return _companionName; }
    const std::optional<QString>& inputHint() const { return _inputHint; }
    const std::optional<QStringList>& options() const { return _options; }
    bool isTyping() const { return _typing; }
    // The texts of the lines drawn so far, in order.
    QStringList shownLines() const;
    // Screenshots: the chat as it stands once a username was greeted, with
    // no script running.
    void showForPreview();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Parts;

    [[nodiscard]] QCoro::Task<void> startOnboarding();
    [[nodiscard]] QCoro::Task<void> handleReturningUser(QString username);
    [[nodiscard]] QCoro::Task<void> handleSubmit(QString text);
    [[nodiscard]] QCoro::Task<void> handlePasskeyPrompt();
    [[nodiscard]] QCoro::Task<void> pause(qint64 ms);
    void submitField();
    void handleOptionSelected(const QString& option);
    void onMessage(const OnboardingChatMessage& line);
    void setTyping(bool typing);
    void setInputHint(std::optional<QString> hint);
    void setOptions(std::optional<QStringList> options);
    void setBusy(bool busy);
    void refreshInput();
    void scrollToEnd();
    void placeParts();

    StateContainer& _state;
    Navigate _replace;
    Deps _deps;
    std::unique_ptr<Parts> _p;
    AsciiAnimationPanel* _art = nullptr;
    bool _started = false;
    bool _stacked = false;
    bool _placed = false;
    bool _typing = false;
    bool _busy = false;
    std::optional<QString> _inputHint;
    std::optional<QStringList> _options;
    std::optional<QString> _username;
    std::optional<QString> _companionName;
};

// Builds the page for "/onboarding".
class RouterView;
void installOnboardingScreen(RouterView& router, StateContainer& state);

} // namespace tolvik
