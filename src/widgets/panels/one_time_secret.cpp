#include "widgets/panels/one_time_secret.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/copy_controls.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"

#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {

QWidget* buildOneTimeSecretPanel(PanelRoute& route, const QString& title, const QString& note,
                                 const QList<SecretFieldSpec>& fields)
{
    // Only "Done" ends it: the secret is not shown again.
    route.setDismissible(false);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("oneTimeSecretBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* noteLabel = new ThemedLabel(
        note, [] { return AppleTypography::role(AppleTypography::regular(), 12).toFont(); },
        [] { return currentTokens().ink(InkStep::ink50); });
    noteLabel->setObjectName(QStringLiteral("oneTimeSecretNote"));
    noteLabel->setWordWrap(true);
    column->addWidget(noteLabel);
    for (const SecretFieldSpec& field : fields)
        column->addWidget(new CopyField(field.label, field.value, field.secret));

    auto* done = new AppButton(QStringLiteral("Done"));
    done->setObjectName(QStringLiteral("oneTimeSecretDone"));
    done->setVariant(AppButtonVariant::outline);
    done->setSize(AppButtonSize::md);
    QPointer<PanelRoute> guard(&route);
    QObject::connect(done, &AppInteraction::tapped, done, [guard] {
        if (guard)
            guard->close(true);
    });
    auto* panel = new AdaptivePanel(AdaptivePanel::titleText(title), body, {done}, 360, 0, false, false);
    panel->setObjectName(QStringLiteral("oneTimeSecretPanel"));
    return panel;
}

QCoro::Task<void> showOneTimeSecret(QWidget* context, QList<SecretFieldSpec> fields, QString note, QString title)
{
    AdaptivePanelOptions options;
    options.barrierDismissible = false;
    PanelBuilder builder = [fields, note, title](PanelRoute& route) {
        return buildOneTimeSecretPanel(route, title, note, fields);
    };
    QCoro::Task<std::optional<bool>> shown = showAdaptivePanel<bool>(context, std::move(builder), options);
    co_await shown;
}

} // namespace tolvik
