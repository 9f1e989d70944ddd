#include "screens/settings/danger_zone_section.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/theme_controller.h"
#include "providers/auth/account_deletion.h"
#include "providers/auth/auth_notifier.h"
#include "providers/state/state_container.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/app_label.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>


namespace tolvik {

namespace danger_zone_detail {

constexpr char32_t kDangerZoneLogoutGlyph = 0xE10E; // log-out
constexpr char32_t kDangerZoneDeleteGlyph = 0xE18D; // trash-2
const char* const kDangerZoneLeftoversNote
    = "Your account was deleted, but some unsent messages or drafts could not be removed from this device.";

AppButton* dangerZoneButton(const QString& label, char32_t glyph, QWidget* parent)
{
    auto* button = new AppButton(label, parent);
    button->setVariant(AppButtonVariant::outline);
    button->setIcon(glyph);
    button->setFullWidth(true);
    button->setForegroundColor(AppleColors::getDestructive(ThemeController::instance().brightness()));
    return button;
}

QCoro::Task<void> dangerZoneStopAndSignOut(SessionStops stops, QPointer<AuthNotifier> auth)
{
    QPointer<AuthNotifier> holder = auth;
    co_await stopSessionServices(std::move(stops));
    co_await accountSignOut(holder);
}

std::function<QCoro::Task<void>()> dangerZoneSignOut(SessionStops stops, QPointer<AuthNotifier> auth)
{
    return [stops, auth]() { return dangerZoneStopAndSignOut(stops, auth); };
}

void dangerZoneClose(const QPointer<PanelRoute>& route)
{
    if (route && !route->isFinished()) {
        route->setDismissible(true);
        route->dismiss();
    }
}

// The confirmation with the typed word; true only for "Delete Account".
QCoro::Task<bool> dangerZoneAskDelete(QWidget* context)
{
    PanelBuilder builder = [](PanelRoute& route) -> QWidget* {
        QPointer<PanelRoute> guard(&route);
        auto* body = new QWidget();
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(AdaptivePanel::messageText(QStringLiteral(
            "This will permanently delete your account and all associated data including tasks, documents, "
            "messages, and connected accounts. This action cannot be undone.")));
        auto* input = new AppInput(AppInputVariant::standard, 1, body);
        input->setObjectName(QStringLiteral("delete-account-confirm-input"));
        input->setLabel(QStringLiteral("Type DELETE to confirm"));
        input->setHintText(QStringLiteral("DELETE"));
        column->addWidget(input);
        const QuietConfirmActions actions = buildQuietConfirmActions(false, QStringLiteral("Delete Account"), true);
        actions.confirm->setInteractionEnabled(false);
        AppButton* confirm = actions.confirm;
        QObject::connect(input, &AppInput::textChanged, confirm, [confirm](const QString& text) {
            confirm->setInteractionEnabled(text == QLatin1String("DELETE"));
        });
        QObject::connect(actions.cancel, &AppInteraction::tapped, actions.cancel, [guard] {
            if (guard)
                guard->close(false);
        });
        QObject::connect(confirm, &AppInteraction::tapped, confirm, [guard, input] {
            if (guard && !guard->isFinished() && input->text() == QLatin1String("DELETE"))
                guard->close(true);
        });
        return new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Delete Account")), body,
                                 {actions.cancel, actions.confirm}, 400, 0, false, true);
    };
    const std::optional<bool> answer = co_await showAdaptivePanel<bool>(context, std::move(builder));
    co_return answer.value_or(false);
}

struct DangerZoneRun
{
    QPointer<QWidget> page;
    QPointer<AccountDeletionNotifier> deletion;
    AccountDeletionRequest request;
    std::function<void(const QString&)> go;
    AccountNote note;
};

QCoro::Task<void> dangerZoneDelete(DangerZoneRun run)
{
    if (!run.page || !run.deletion)
        co_return;
    const bool yes = co_await dangerZoneAskDelete(run.page);
    if (!yes || !run.page || !run.deletion)
        co_return;
    QPointer<PanelRoute> progress(openBlockingProgress(run.page));
    const AccountDeletionOutcome outcome = co_await run.deletion->deleteAccount(std::move(run.request));
    dangerZoneClose(progress);
    // A deleted account's session has ended and taken this page with it: the sign-in screen
    // comes all the same.
    if (outcome.kind == AccountDeletionOutcome::Kind::deleted && !run.page) {
        if (run.go)
            run.go(QStringLiteral("/auth"));
        co_return;
    }
    if (!run.page)
        co_return;
    switch (outcome.kind) {
    case AccountDeletionOutcome::Kind::deleted:
        if (outcome.leftovers && run.note)
            run.note(QString::fromUtf8(kDangerZoneLeftoversNote), true, 6000);
        if (run.go)
            run.go(QStringLiteral("/auth"));
        break;
    case AccountDeletionOutcome::Kind::refused:
    case AccountDeletionOutcome::Kind::failed:
        if (run.note)
            run.note(outcome.message, true, 4000);
        break;
    }
}

} // namespace danger_zone_detail

DangerZoneSection::DangerZoneSection(StateContainer& state, Options options, QWidget* parent)
    : QWidget(parent), _state(state), _options(std::move(options))
{
    setObjectName(QStringLiteral("danger-zone-section"));
    if (!_options.note)
        _options.note = snackAccountNote(this);
    if (!_options.stops)
        _options.stops = SessionStops::forWindow(state);
    if (!_options.currentSignIn)
        _options.currentSignIn = windowCurrentSignIn(state);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 0);
    auto* holder = new QWidget(this);
    holder->setMaximumWidth(640);
    outer->addStretch(1);
    outer->addWidget(holder, 100);
    outer->addStretch(1);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, floatingComposerClearance(768));
    column->setSpacing(12);
    column->addWidget(new SectionLabel(QStringLiteral("DANGER ZONE"), SectionLabelDensity::panel, std::nullopt, holder));
    auto* logout = danger_zone_detail::dangerZoneButton(QStringLiteral("Logout"), danger_zone_detail::kDangerZoneLogoutGlyph,
                                                        holder);
    logout->setObjectName(QStringLiteral("danger-zone-logout"));
    connect(logout, &AppInteraction::tapped, this, [this] { showLogoutConfirmation(); });
    column->addWidget(logout);
    auto* remove = danger_zone_detail::dangerZoneButton(QStringLiteral("Delete Account"),
                                                        danger_zone_detail::kDangerZoneDeleteGlyph, holder);
    remove->setObjectName(QStringLiteral("danger-zone-delete"));
    connect(remove, &AppInteraction::tapped, this, [this] { showDeleteAccountConfirmation(); });
    column->addWidget(remove);
    column->addStretch(1);
}

void DangerZoneSection::showLogoutConfirmation()
{
    LogoutFlow flow;
    flow.stops = *_options.stops;
    QPointer<AuthNotifier> auth(&_state.read(authProvider));
    flow.signOut = [auth]() { return accountSignOut(auth); };
    flow.go = _options.go;
    flow.note = _options.note;
    spawn(runLogoutFlow(QPointer<QWidget>(this), std::move(flow)), "dangerZone.logout");
}

void DangerZoneSection::showDeleteAccountConfirmation()
{
    danger_zone_detail::DangerZoneRun run;
    run.page = this;
    run.deletion = &_state.read(accountDeletionProvider);
    run.request.currentSignIn = _options.currentSignIn;
    run.request.signOut = danger_zone_detail::dangerZoneSignOut(*_options.stops, &_state.read(authProvider));
    // The account being deleted is the window's.
    run.request.stores = windowDeletedAccountStores(_state, _options.stores);
    run.go = _options.go;
    run.note = _options.note;
    spawn(danger_zone_detail::dangerZoneDelete(std::move(run)), "dangerZone.delete");
}

} // namespace tolvik
