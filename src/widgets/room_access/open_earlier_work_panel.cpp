#include "widgets/room_access/open_earlier_work_panel.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/mail/also_email_toggle.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/ui/controls/app_button.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {

struct OpenEarlierWorkPanel::Parts
{
    QWidget* title = nullptr;
    QWidget* body = nullptr;
    AlsoEmailToggle* toggle = nullptr;
    QuietConfirmActions actions;
};

namespace open_earlier_work_detail {

PanelBuilder panelBuilder(const QString& workspaceName, const RoomWork& work, const OpenEarlierWorkPanel::Confirm& confirm)
{
    return [workspaceName, work, confirm](PanelRoute&) -> QWidget* {
        return new OpenEarlierWorkPanel(workspaceName, work, confirm);
    };
}

} // namespace open_earlier_work_detail

OpenEarlierWorkPanel::Parts OpenEarlierWorkPanel::buildParts(const QString& workspaceName, const RoomWork& work)
{
    Parts parts;
    parts.title = AdaptivePanel::titleText(QStringLiteral("Open work made here to everyone at ") + workspaceName);

    parts.body = new QWidget;
    auto* column = new QVBoxLayout(parts.body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(AdaptivePanel::messageText(QStringLiteral("Tasks and documents made here from now on open to everyone at ")
                                                 + workspaceName + QStringLiteral(". Messages stay with the people in the room.")));
    parts.toggle = new AlsoEmailToggle(true, {}, QString(), AlsoEmailToggle::captionLabel(roomWorkOfferText(work)));
    parts.toggle->setObjectName(QStringLiteral("open-earlier-work-toggle"));
    parts.toggle->setMinimumHeight(44);
    column->addWidget(parts.toggle);
    if (const std::optional<QString> note = roomOwnSharingNote(work.ownSharing)) {
        auto* caption = new QLabel(*note);
        caption->setObjectName(QStringLiteral("open-earlier-work-note"));
        caption->setTextFormat(Qt::PlainText);
        caption->setWordWrap(true);
        caption->setFont(AppleTypography::captionStyle().toFont());
        QPalette palette = caption->palette();
        palette.setColor(QPalette::WindowText, currentTokens().ink(InkStep::ink50));
        caption->setPalette(palette);
        column->addWidget(caption);
    }
    parts.actions = buildQuietConfirmActions(false, QStringLiteral("Open to ") + workspaceName, false);
    return parts;
}

OpenEarlierWorkPanel::OpenEarlierWorkPanel(const QString& workspaceName, const RoomWork& work, Confirm confirm,
                                           QWidget* parent)
    : OpenEarlierWorkPanel(buildParts(workspaceName, work), work, std::move(confirm), parent)
{
}

OpenEarlierWorkPanel::OpenEarlierWorkPanel(const Parts& parts, const RoomWork& work, Confirm confirm, QWidget* parent)
    : AdaptivePanel(parts.title, parts.body, {parts.actions.cancel, parts.actions.confirm}, 360, 0, false, true, parent),
      _work(work), _onConfirm(std::move(confirm)), _toggle(parts.toggle), _confirm(parts.actions.confirm),
      _cancel(parts.actions.cancel)
{
    setObjectName(QStringLiteral("open-earlier-work-panel"));
    connect(_toggle, &AppInteraction::tapped, this, [this] {
        if (!_busy)
            setOpenEarlierWork(!_openEarlierWork);
    });
    connect(_cancel, &AppInteraction::tapped, this, [this] {
        if (PanelRoute* route = PanelRoute::of(this); route && !_busy)
            route->dismiss();
    });
    QPointer<OpenEarlierWorkPanel> self(this);
    connect(_confirm, &AppInteraction::tapped, this, [self] {
        if (self)
            spawn(self->confirm(), "open earlier work");
    });
    render();
}

OpenEarlierWorkPanel::~OpenEarlierWorkPanel() = default;

QCoro::Task<void> OpenEarlierWorkPanel::open(QWidget* context, QString workspaceName, RoomWork work, Confirm confirm)
{
    PanelBuilder builder = open_earlier_work_detail::panelBuilder(workspaceName, work, confirm);
    AdaptivePanelOptions options;
    co_await showAdaptivePanel<bool>(context, std::move(builder), options);
}

void OpenEarlierWorkPanel::setOpenEarlierWork(bool on)
{
    _openEarlierWork = on;
    render();
}

QCoro::Task<void> OpenEarlierWorkPanel::confirm()
{
    if (_busy || !_onConfirm)
        co_return;
    QPointer<OpenEarlierWorkPanel> self(this);
    _busy = true;
    render();
    const Confirm step = _onConfirm;
    bool done = false;
    try {
        QCoro::Task<bool> applying = step(_openEarlierWork);
        done = co_await std::move(applying);
    } catch (...) {
        // The setting tells the failure; the panel stays for another try.
        logCaughtFailure(logCategory("room_access"), "opening earlier work", QtDebugMsg);
    }
    if (!self)
        co_return;
    if (done) {
        if (PanelRoute* route = PanelRoute::of(self))
            route->close(true);
        co_return;
    }
    self->_busy = false;
    self->render();
}

void OpenEarlierWorkPanel::render()
{
    _toggle->setValue(_openEarlierWork);
    _toggle->setInteractionEnabled(!_busy);
    setQuietConfirmBusy(QuietConfirmActions{_cancel, _confirm}, _busy);
    if (PanelRoute* route = PanelRoute::of(this))
        route->setDismissible(!_busy);
}

} // namespace tolvik
