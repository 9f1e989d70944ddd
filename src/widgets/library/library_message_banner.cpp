#include "widgets/library/library_message_banner.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/overlay_host.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/themed_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace tolvik {

namespace {

constexpr int kBannerInset = 12;
constexpr char32_t kBannerAlertGlyph = 0xE077; // alert-circle

} // namespace

LibraryMessageBanner::LibraryMessageBanner(QString text, QStringList actions, QWidget* parent)
    : QWidget(parent), _text(std::move(text))
{
    setObjectName(QStringLiteral("libraryMessageBanner"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(40, 10, 12, 10);
    row->setSpacing(8);
    _label = new ThemedLabel(
        _text, [] { return AppleTypography::bodyStyle().toFont(); }, [] { return currentTokens().ink(90); });
    _label->setWordWrap(true);
    _label->setAccessibleName(_text);
    row->addWidget(_label, 1);
    for (int i = 0; i < actions.size(); ++i) {
        auto* button = new AppButton(actions[i]);
        button->setVariant(i == 0 ? AppButtonVariant::primary : AppButtonVariant::ghost);
        button->setSize(AppButtonSize::sm);
        connect(button, &AppInteraction::tapped, this, [this, i] { Q_EMIT actionTriggered(i); });
        row->addWidget(button, 0, Qt::AlignVCenter);
        _buttons.append(button);
    }
}

LibraryMessageBanner::~LibraryMessageBanner() = default;

void LibraryMessageBanner::showOver(QWidget* window)
{
    if (!window)
        return;
    if (OverlayHost* overlays = OverlayHost::forWidget(window)) {
        overlays->addOverlay(this, OverlayLayer::Banners);
    } else {
        setParent(window);
        show();
    }
    if (parentWidget())
        parentWidget()->installEventFilter(this);
    place();
    raise();
}

void LibraryMessageBanner::place()
{
    QWidget* area = parentWidget();
    if (!area)
        return;
    const int width = std::max(0, area->width() - 2 * kBannerInset);
    const int height = layout() ? layout()->heightForWidth(width) : sizeHint().height();
    setGeometry(kBannerInset, kBannerInset, width, std::max(height, sizeHint().height()));
}

bool LibraryMessageBanner::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void LibraryMessageBanner::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, tokens.radii.large, tokens.radii.large);
    painter.fillPath(path, tokens.color(ColorRole::RaisedSurface));
    painter.fillPath(path, withOpacity(tokens.color(ColorRole::Error), 0.08));
    painter.setPen(QPen(withOpacity(tokens.color(ColorRole::Error), 0.35), 1));
    painter.drawPath(path);
    paintAppGlyph(painter, QRectF(12, 0, 18, height()), kBannerAlertGlyph, 16, tokens.color(ColorRole::Error));
}

} // namespace tolvik
