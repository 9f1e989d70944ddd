#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace tolvik {

class StateContainer;
struct AppAuthState;

// The signed-out page at "/auth": sign in, create an account, or ask for a
// password-reset mail. Every action goes to `authProvider`; the page redraws
// from the state it publishes and leaves for "/post-login-sync" once a user
// is signed in. Sign-in and sign-up while offline send nothing.
class AuthScreen : public QWidget
{
    Q_OBJECT

public:
    using Navigate = std::function<void(const QString& location)>;

    static constexpr qint64 kOfflineNoticeMs = 3000;

    AuthScreen(StateContainer& state, Navigate navigate, QWidget* parent = nullptr);
    ~AuthScreen() override;

    bool isForgotPasswordOpen() const;
    bool isResetLinkSent() const;
    bool isResetSending() const;
    // The offline notice's text while it shows, else empty.
    QString noticeText() const;
    // Screenshots: the banner and an address message as a failed sign-in leaves them.
    void showErrorsForPreview(const QString& banner, const QString& emailError);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Private;

    void handleSignIn();
    void handleSignUp();
    void switchAuthMode();
    void showForgotPassword();
    void hideForgotPassword();
    void handleResetPassword();
    void showOfflineSnackBar();
    bool isOnline();
    bool validateForm();
    void resetForm();
    void render();
    void restyle();
    void placeNotice();
    void placeColumn();
    void leaveIfSignedIn(const AppAuthState& state);

    std::unique_ptr<Private> _d;
};

} // namespace tolvik
