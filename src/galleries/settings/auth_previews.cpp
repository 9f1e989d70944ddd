#include "galleries/settings/auth_previews.h"

#include "providers/auth/auth_notifier.h"
#include "providers/state/state_container.h"
#include "screens/auth/auth_screen.h"
#include "screens/auth/password_field.h"
#include "screens/auth/post_login_sync_screen.h"
#include "services/auth/hosted_auth_client.h"
#include "services/auth/supabase_auth_service.h"
#include "widgets/ui/text/app_input.h"

#include <QVBoxLayout>

namespace tolvik {

namespace {

// Owns what a preview page reads: a hosted client that reaches nothing and
// the window's state with the sign-in holders built over it.
class AuthPreviewHost final : public QWidget
{
public:
    AuthPreviewHost()
    {
        HostedAuthClient::Options options;
        options.projectUrl = QUrl(QStringLiteral("http://127.0.0.1:9"));
        options.anonKey = QStringLiteral("preview");
        _client = std::make_unique<HostedAuthClient>(options);
        auto service = std::make_shared<SupabaseAuthService>(_client.get());
        _state = std::make_unique<StateContainer>();
        _scope = std::make_unique<StateContainer>(
            *_state,
            std::vector<ProviderOverride>{
                authProvider.overrideWith([service](StateContainer&) {
                    AuthNotifier::Options auth;
                    auth.auth = service;
                    auth.fetchProfile = [](QString) -> QCoro::Task<std::optional<User>> { co_return std::nullopt; };
                    auth.ensurePersonalTeam = [] {};
                    return std::make_unique<AuthNotifier>(std::move(auth));
                }),
            });
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    ~AuthPreviewHost() override
    {
        // Pages first: they hold on to the state.
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            delete child;
        _scope.reset();
        _state.reset();
    }
    StateContainer& state() { return *_scope; }
    void setPage(QWidget* page) { layout()->addWidget(page); }

private:
    std::unique_ptr<HostedAuthClient> _client;
    std::unique_ptr<StateContainer> _state;
    std::unique_ptr<StateContainer> _scope;
};

} // namespace

std::unique_ptr<QWidget> makeAuthScreenPreview(const QString& variant)
{
    auto host = std::make_unique<AuthPreviewHost>();
    auto* page = new AuthScreen(host->state(), {});
    host->setPage(page);
    AuthNotifier& auth = host->state().read(authProvider);
    auto* email = page->findChild<AppInput*>(QStringLiteral("authEmailField"));
    if (variant == QLatin1String("sign_up")) {
        auth.switchAuthMode(AuthMode::registration);
        page->findChild<AppInput*>(QStringLiteral("authDisplayNameField"))->setText(QStringLiteral("Ada Lovelace"));
        email->setText(QStringLiteral("ada@example.com"));
        page->findChild<PasswordField*>(QStringLiteral("authPasswordField"))->setText(QStringLiteral("Analytical1"));
    } else if (variant == QLatin1String("errors")) {
        email->setText(QStringLiteral("ada@example"));
        page->showErrorsForPreview(QStringLiteral("Incorrect email or password."),
                                   QStringLiteral("Please enter a valid email address"));
    }
    return host;
}

std::unique_ptr<QWidget> makePostLoginSyncPreview(const QString& variant)
{
    auto host = std::make_unique<AuthPreviewHost>();
    auto* page = new PostLoginSyncScreen(host->state(), {});
    host->setPage(page);
    if (variant == QLatin1String("failed"))
        page->showForPreview(0.15, InitialSyncProgress::restoringMessages(), true,
                             QStringLiteral("Backend error 503: rooms are unavailable right now"));
    else
        page->showForPreview(InitialSyncProgress::batchFraction(11, 20), InitialSyncProgress::batchText(11, 20), false,
                             std::nullopt);
    return host;
}

} // namespace tolvik
