#include "widgets/panels/confirm_adaptive.h"

#include "utils/async/async_errors.h"

#include "core/theme/apple_colors.h"
#include "core/theme/apple_theme.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/common/snack_bar_host.h"
#include "services/auth_http/api_error_message.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"

#include <QPointer>

#include <exception>

namespace tolvik {
namespace {

[[nodiscard]] QCoro::Task<void> runConfirmedAction(QPointer<PanelRoute> route, std::function<QCoro::Task<void>()> run)
{
    std::exception_ptr failure;
    try {
        QCoro::Task<void> work = run();
        co_await work;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!route || route->isFinished())
        co_return;
    if (!failure) {
        route->close(true);
        co_return;
    }
    const QString what = exceptionText(failure);
    qCWarning(logCategory("panels")).noquote() << "while running a confirmed action:" << what;
    // A failure is not a confirmation: tell the user and answer false.
    const QString message = apiErrorMessage(failure);
    QPointer<QWidget> window = route->window();
    route->close(false);
    if (SnackBarHost* snacks = SnackBarHost::forWidget(window))
        snacks->show({message, {}, {}, 4000});
}

QColor quietCancelColor()
{
    QColor color = ThemeController::instance().theme().colorScheme.onSurfaceVariant;
    color.setAlphaF(0.85);
    return color;
}

} // namespace

QuietConfirmActions buildQuietConfirmActions(bool busy, const QString& confirmLabel, bool destructive)
{
    QuietConfirmActions actions;
    actions.cancel = new AppButton(QStringLiteral("Cancel"));
    actions.cancel->setObjectName(QStringLiteral("confirmCancel"));
    actions.cancel->setVariant(AppButtonVariant::ghost);
    actions.cancel->setForegroundColor(quietCancelColor());

    actions.confirm = new AppButton(confirmLabel);
    actions.confirm->setObjectName(QStringLiteral("confirmAccept"));
    actions.confirm->setVariant(AppButtonVariant::ghost);
    const Brightness brightness = ThemeController::instance().brightness();
    actions.confirm->setForegroundColor(destructive ? AppleColors::getDestructive(brightness)
                                                    : AppleColors::getPrimary(brightness));
    setQuietConfirmBusy(actions, busy);
    return actions;
}

void setQuietConfirmBusy(const QuietConfirmActions& actions, bool busy)
{
    if (actions.cancel)
        actions.cancel->setInteractionEnabled(!busy);
    if (actions.confirm) {
        actions.confirm->setInteractionEnabled(!busy);
        actions.confirm->setLoading(busy);
    }
}

QCoro::Task<bool> confirmAdaptive(QWidget* context, QString title, QString message, QString confirmLabel,
                                  ConfirmAdaptiveOptions options)
{
    const bool destructive = options.destructive;
    std::function<QCoro::Task<void>()> run = std::move(options.run);
    PanelBuilder builder = [title, message, confirmLabel, destructive, run](PanelRoute& route) -> QWidget* {
        QPointer<PanelRoute> guard(&route);
        auto actions = std::make_shared<QuietConfirmActions>();
        *actions = buildQuietConfirmActions(false, confirmLabel, destructive);
        QObject::connect(actions->cancel, &AppInteraction::tapped, actions->cancel, [guard] {
            if (guard)
                guard->close(false);
        });
        QObject::connect(actions->confirm, &AppInteraction::tapped, actions->confirm, [guard, actions, run] {
            if (!guard || guard->isFinished())
                return;
            if (!run) {
                guard->close(true);
                return;
            }
            // Busy until the work ends; nothing but its end closes the panel.
            setQuietConfirmBusy(*actions, true);
            guard->setDismissible(false);
            spawn(runConfirmedAction(guard, run), "confirmed action");
        });
        return new AdaptivePanel(AdaptivePanel::titleText(title), AdaptivePanel::messageText(message),
                                 {actions->cancel, actions->confirm}, 360, 0, false, true);
    };
    QCoro::Task<std::optional<bool>> shown = showAdaptivePanel<bool>(context, std::move(builder));
    const std::optional<bool> answer = co_await shown;
    co_return answer.value_or(false);
}

} // namespace tolvik
