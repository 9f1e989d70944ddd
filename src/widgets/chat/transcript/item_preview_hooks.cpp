#include "widgets/chat/transcript/item_preview_hooks.h"

#include "core/theme/theme_controller.h"
#include "widgets/chat/transcript/internal_link_card.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"

#include <QMouseEvent>
#include <QPainter>

namespace tolvik {

InternalLinkCardView::InternalLinkCardView(const InternalLinkTarget& target, InternalLinkPreviews* previews,
                                           std::function<void()> open, QWidget* parent)
    : QWidget(parent), _card(std::make_unique<InternalLinkCard>(target, previews, currentTokens(), std::move(open)))
{
    setObjectName(QStringLiteral("internalLinkCard"));
    setMouseTracking(true);
    setAccessibleName(_card->accessibleText());
    _card->setHost(this);
    resize(sizeHint());
}

InternalLinkCardView::~InternalLinkCardView() = default;

void InternalLinkCardView::contentSizeChanged()
{
    setAccessibleName(_card->accessibleText());
    updateGeometry();
    resize(sizeHint());
    update();
}

QSize InternalLinkCardView::sizeHint() const
{
    return _card->layout(InternalLinkCard::kMaxWidth);
}

void InternalLinkCardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    _card->paint(painter, QPoint());
}

void InternalLinkCardView::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(_card->mouseMove(event->position().toPoint()).cursor);
}

void InternalLinkCardView::mousePressEvent(QMouseEvent* event)
{
    _card->mousePress(event->position().toPoint(), event->button());
}

void InternalLinkCardView::mouseReleaseEvent(QMouseEvent* event)
{
    _card->mouseRelease(event->position().toPoint(), event->button());
}

void installItemPreviewHooks(MessageContentActions& actions, QWidget* row, std::function<QPoint()> partOrigin,
                             InternalLinkPreviews* previews)
{
    auto surface = std::make_shared<QPointer<QWidget>>();
    const QPointer<QWidget> host(row);
    actions.hideItemPreview = [surface] {
        if (*surface)
            (*surface)->deleteLater();
        *surface = nullptr;
    };
    actions.showItemPreview = [surface, host, partOrigin, previews](const InternalLinkTarget& target, QRect localRect,
                                                                    bool panel, std::function<void()> open) {
        if (!host)
            return;
        if (*surface)
            (*surface)->deleteLater();
        *surface = nullptr;
        if (panel) {
            openAdaptivePanel(host, [target, previews, open](PanelRoute& route) -> QWidget* {
                QPointer<PanelRoute> closing(&route);
                auto* card = new InternalLinkCardView(target, previews, [closing, open] {
                    if (closing)
                        closing->dismiss();
                    if (open)
                        open();
                });
                return new AdaptivePanel(nullptr, card, {}, 360, 0, false, true);
            }, AdaptivePanelOptions{.followContentSize = true});
            return;
        }
        // A floating card above the link; it never takes the pointer.
        auto* card = new InternalLinkCardView(target, previews, open, host->window());
        card->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QPoint anchor = host->mapTo(host->window(), partOrigin() + localRect.topLeft());
        const QSize size = card->sizeHint();
        card->move(std::max(0, anchor.x() - size.width() / 2), std::max(0, anchor.y() - size.height() - 8));
        card->show();
        card->raise();
        *surface = card;
    };
}

} // namespace tolvik
