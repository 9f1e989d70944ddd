#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class StateContainer;
class WebAuthnService;

// The tokens a passkey step signed in with.
struct OnboardingPasskeyTokens
{
    QString accessToken;
    std::optional<QString> refreshToken;
};

// The first-run page's calls outside the window: the passkey service and the
// seed request. Outlives the page while its work finishes.
class OnboardingSteps
{
public:
    // Null passkeys: one over the process keychain with this device's ceremony.
    OnboardingSteps(StateContainer& window, std::shared_ptr<WebAuthnService> passkeys,
                    std::function<QString()> backendUrl);
    ~OnboardingSteps();

    bool canUsePasskeys() const;
    [[nodiscard]] QCoro::Task<bool> hasExistingCredential() const;
    [[nodiscard]] QCoro::Task<std::optional<QString>> savedUsername() const;
    // A failed check counts as taken.
    [[nodiscard]] QCoro::Task<bool> isUsernameAvailable(QString username) const;
    // Registration with the username as its display name: the tokens only when
    // it carries an access token and no failure.
    [[nodiscard]] QCoro::Task<std::optional<OnboardingPasskeyTokens>> registerPasskey(QString username) const;
    [[nodiscard]] QCoro::Task<std::optional<OnboardingPasskeyTokens>> authenticate(QString username) const;
    // Asks the backend to seed the window's account, when one is signed in; never fails.
    [[nodiscard]] QCoro::Task<void> requestSeed() const;

private:
    QPointer<StateContainer> _window;
    std::shared_ptr<WebAuthnService> _passkeys;
    std::function<QString()> _backendUrl;
};

} // namespace tolvik
