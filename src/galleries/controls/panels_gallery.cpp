#include "galleries/controls/panels_gallery.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/layer_controller.h"
#include "widgets/common/layer_scope.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "screens/settings/ai/ai_limit_form.h"
#include "widgets/display/ai_spend.h"
#include "widgets/display/collapsible_section.h"
#include "widgets/display/connector_icon.h"
#include "widgets/display/source_label.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/display/volume_slider.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/panels/copy_controls.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {
namespace {

QWidget* panelsGalleryCaption(const QString& text)
{
    auto* caption = new ThemedLabel(
        text, [] { return AppleTypography::captionStyle().withWeight(600).toFont(); },
        [] { return currentTokens().color(ColorRole::TextSecondary); });
    caption->setContentsMargins(16, 8, 16, 0);
    return caption;
}

[[nodiscard]] QCoro::Task<bool> panelsGallerySaveLimit(std::optional<double>)
{
    co_return true;
}

} // namespace

PanelsGallery::PanelsGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("panelsGallery"));
    resize(1024, 820);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(8, 8, 8, 8);
    page->setSpacing(0);
    page->addWidget(panelsGalleryCaption(QStringLiteral("Sources")));
    page->addWidget(new SourceLabel(QStringLiteral("slack"), QStringLiteral("#design-review"),
                                    QStringLiteral("https://slack.com/app"), SourceLabelVariant::bar,
                                    QStringLiteral("Messages here are mirrored both ways with the Slack channel.")));
    auto* columns = new QHBoxLayout;
    page->addLayout(columns, 1);
    columns->setSpacing(8);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    left->setSpacing(0);
    right->setSpacing(0);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    left->addWidget(panelsGalleryCaption(QStringLiteral("AI limits")));
    left->addWidget(new AiLimitForm(QStringLiteral("Monthly limit"), 500.0, QStringLiteral("Up to ₹20,000"),
                                    panelsGallerySaveLimit, 0, std::nullopt, false));
    left->addWidget(new AiSpendRow(3250.5, 5000.0));
    left->addWidget(new AiSpendRow(42, std::nullopt));
    left->addWidget(new AiSpendList(QStringLiteral("By people"),
                                    {{QStringLiteral("u1"), QStringLiteral("Asha Rao"), 1240},
                                     {QStringLiteral("u2"), std::nullopt, 7.25}},
                                    310));

    left->addWidget(panelsGalleryCaption(QStringLiteral("Volume")));
    left->addWidget(new VolumeSlider(0xE1FE, QStringLiteral("Speaker volume"), 7, {}, {}));
    left->addStretch(1);

    right->addWidget(panelsGalleryCaption(QStringLiteral("Connector marks")));
    auto* marks = new QHBoxLayout;
    marks->setContentsMargins(16, 8, 16, 8);
    marks->setSpacing(8);
    for (ConnectorVisual visual : {ConnectorVisual::google, ConnectorVisual::github, ConnectorVisual::slack,
                                   ConnectorVisual::linear, ConnectorVisual::notion, ConnectorVisual::mcp})
        marks->addWidget(new ConnectorIcon(visual, 32));
    marks->addWidget(new SourceLabel(QStringLiteral("linear"), QStringLiteral("ENG-42"), {}, SourceLabelVariant::compact));
    marks->addWidget(new SourceLabel(QStringLiteral("jira"), QStringLiteral("OPS-7"), {}, SourceLabelVariant::mark));
    marks->addStretch(1);
    right->addLayout(marks);

    right->addWidget(panelsGalleryCaption(QStringLiteral("Sections")));
    auto* sections = new QWidget;
    auto* sectionColumn = new QVBoxLayout(sections);
    sectionColumn->setContentsMargins(16, 0, 16, 0);
    auto* copy = new QWidget;
    auto* copyColumn = new QVBoxLayout(copy);
    copyColumn->setContentsMargins(16, 4, 0, 4);
    copyColumn->addWidget(new CopyField(QStringLiteral("URL"), QStringLiteral("https://hooks.tolvik.dev/in/4f9a"), false));
    auto* copyRow = new QHBoxLayout;
    copyRow->addWidget(new ThemedLabel(
        QStringLiteral("tolvik login --device"), [] { return AppleTypography::bodyStyle().toFont(); },
        [] { return currentTokens().color(ColorRole::TextPrimary); }));
    copyRow->addWidget(new CopyButton(QStringLiteral("tolvik login --device")));
    copyRow->addStretch(1);
    copyColumn->addLayout(copyRow);
    sectionColumn->addWidget(new CollapsibleSection(QStringLiteral("Webhooks"), 2, true, copy));
    sectionColumn->addWidget(new CollapsibleSection(QStringLiteral("Members"), 0, false, new QWidget));
    right->addWidget(sections);

    right->addWidget(panelsGalleryCaption(QStringLiteral("Toasts")));
    auto* toastController = new LayerController(this);
    auto* toastArea = new QWidget;
    toastArea->setMinimumHeight(200);
    right->addWidget(new LayerScope(toastController, QMargins(16, 8, 16, 8), toastArea), 1);
    LayerToast saved;
    saved.id = QStringLiteral("saved");
    saved.title = QStringLiteral("Limit saved");
    saved.description = QStringLiteral("The new monthly limit applies from now on.");
    saved.tone = LayerToastTone::success;
    saved.durationMs = 600000;
    toastController->showToast(saved);
    LayerToast failed;
    failed.id = QStringLiteral("failed");
    failed.title = QStringLiteral("Could not reach the call");
    failed.tone = LayerToastTone::error;
    failed.action = LayerToastAction{QStringLiteral("Retry"), [] {}};
    failed.durationMs = 600000;
    toastController->showToast(failed);

    _overlays = new OverlayHost(this);
    _snacks = new SnackBarHost(_overlays);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
}

void PanelsGallery::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_panelOpened)
        return;
    _panelOpened = true;
    openAdaptivePanel(this, [](PanelRoute& route) {
        QPointer<PanelRoute> guard(&route);
        const QuietConfirmActions actions = buildQuietConfirmActions(false, QStringLiteral("Delete"), true);
        QObject::connect(actions.cancel, &AppInteraction::tapped, actions.cancel, [guard] {
            if (guard)
                guard->close(false);
        });
        QObject::connect(actions.confirm, &AppInteraction::tapped, actions.confirm, [guard] {
            if (guard)
                guard->close(true);
        });
        return new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Delete this automation?")),
                                 AdaptivePanel::messageText(QStringLiteral(
                                     "Its runs and their history are removed for everyone in the workspace.")),
                                 {actions.cancel, actions.confirm}, 360, 0, false, true);
    });
}

void PanelsGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
}

} // namespace tolvik
