#include "widgets/feature_layout/section_nav_sidebar.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/feature_layout/panel_header_row.h"
#include "widgets/ui/controls/app_badge.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/app_label.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {
namespace {

QFont sidebarButtonCountFont()
{
    return AppleTypography::role(400, 13).toFont();
}

} // namespace

SidebarButton::SidebarButton(SidebarButtonConfig config, QWidget* parent)
    : AppInteraction(parent), _config(std::move(config))
{
    setInteractionEnabled(_config.enabled);
    setAccessibleName(_config.label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFillWidth(!_config.optionStyle);
    if (_config.optionStyle)
        setTouchTarget(false);
    if (_config.leading)
        _config.leading->setParent(this);
    if (_config.trailing)
        _config.trailing->setParent(this);
    if (_config.badgeCount.value_or(0) > 0) {
        NavBadgeConfig badge;
        badge.count = *_config.badgeCount;
        badge.tone = NavBadgeTone::alert;
        badge.isInline = true;
        badge.max = 99;
        _badge = new NavBadge(badge, this);
    }
    connect(this, &AppInteraction::stateChanged, this, [this] { update(); });
}

SidebarButton::~SidebarButton() = default;

void SidebarButton::setSelected(bool selected)
{
    if (_config.selected == selected)
        return;
    _config.selected = selected;
    update();
}

bool SidebarButton::narrow() const
{
    return !isDesktopWidth(this);
}

double SidebarButton::gap() const
{
    return narrow() ? 12 : 8;
}

double SidebarButton::endPadding() const
{
    return _config.trailing ? 12 : 8;
}

bool SidebarButton::highlighted() const
{
    return !_config.selected && state().hot();
}

QColor SidebarButton::textColor() const
{
    const AppTokens& tokens = currentTokens();
    if (!_config.enabled)
        return tokens.ink(25);
    if (_config.selected)
        return tokens.colors.label;
    if (highlighted())
        return tokens.ink(90);
    return tokens.ink(70);
}

QColor SidebarButton::backgroundColor() const
{
    if (_config.optionStyle && _config.selected)
        return currentTokens().colors.selectedFill; // the chat list's active row fill
    if (highlighted())
        return currentTokens().ink(5);
    return Qt::transparent;
}

double SidebarButton::iconSize() const
{
    return narrow() ? 20 : 14;
}

int SidebarButton::minimumHeight() const
{
    if (_config.minHeight)
        return int(std::ceil(*_config.minHeight));
    if (narrow())
        return 44;
    return _config.optionStyle ? 36 : 32;
}

QString SidebarButton::countText() const
{
    return _config.count.value_or(0) > 0 ? QString::number(*_config.count) : QString();
}

QSize SidebarButton::contentSize() const
{
    const QFontMetricsF body(AppleTypography::bodyStyle().toFont());
    double w = _config.leadingInset.value_or(8) + endPadding();
    if (_config.leading)
        w += _config.leading->sizeHint().width() + gap();
    if (_config.icon)
        w += (narrow() ? 20 : 16) + gap();
    w += body.horizontalAdvance(_config.label);
    if (!countText().isEmpty())
        w += gap() + QFontMetricsF(sidebarButtonCountFont()).horizontalAdvance(countText());
    if (_badge)
        w += gap() + _badge->sizeHint().width();
    if (_config.trailing)
        w += gap() + _config.trailing->sizeHint().width();
    double h = body.height();
    if (_config.subtitle)
        h += QFontMetricsF(AppleTypography::captionStyle().toFont()).height();
    return QSize(int(std::ceil(w)), std::max(minimumHeight(), int(std::ceil(h))));
}

void SidebarButton::resizeEvent(QResizeEvent* event)
{
    AppInteraction::resizeEvent(event);
    placeChildren();
}

void SidebarButton::placeChildren()
{
    const QRectF box = contentRect();
    double left = box.left() + _config.leadingInset.value_or(8);
    if (_config.leading) {
        const QSize s = _config.leading->sizeHint();
        _config.leading->setGeometry(int(left), int(box.center().y() - s.height() / 2.0), s.width(), s.height());
    }
    double right = box.right() - endPadding();
    if (_config.trailing) {
        const QSize s = _config.trailing->sizeHint();
        right -= s.width();
        _config.trailing->setGeometry(int(right), int(box.center().y() - s.height() / 2.0), s.width(), s.height());
        right -= gap();
    }
    if (_badge) {
        const QSize s = _badge->sizeHint();
        right -= s.width();
        _badge->setGeometry(int(right), int(box.center().y() - s.height() / 2.0), s.width(), s.height());
    }
}

void SidebarButton::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState&)
{
    const AppTokens& tokens = currentTokens();
    const QColor background = backgroundColor();
    if (background.alpha() > 0) {
        QPainterPath path;
        const double r = AppRadii(tokens).radiusMd();
        path.addRoundedRect(box, r, r);
        painter.fillPath(path, background);
    }
    const QColor ink = textColor();
    double left = box.left() + _config.leadingInset.value_or(8);
    double right = box.right() - endPadding();
    if (_config.leading)
        left += _config.leading->width() + gap();
    if (_config.icon) {
        const double boxWidth = narrow() ? 20 : 16;
        paintAppGlyph(painter, QRectF(left, box.center().y() - boxWidth / 2, boxWidth, boxWidth), *_config.icon,
                      iconSize(), ink);
        left += boxWidth + gap();
    }
    if (_config.trailing)
        right -= _config.trailing->width() + gap();
    if (_badge)
        right -= _badge->width() + gap();
    const QString count = countText();
    if (!count.isEmpty()) {
        const QFont font = sidebarButtonCountFont();
        const double cw = QFontMetricsF(font).horizontalAdvance(count);
        painter.setFont(font);
        painter.setPen(tokens.ink(25));
        painter.drawText(QRectF(right - cw, box.top(), cw + 1, box.height()), Qt::AlignVCenter | Qt::AlignRight,
                         count);
        right -= cw + gap();
    }
    const QFont bodyFont = AppleTypography::bodyStyle().toFont();
    const QFontMetricsF bodyMetrics(bodyFont);
    const double textWidth = std::max(0.0, right - left);
    const QString label = bodyMetrics.elidedText(_config.label, Qt::ElideRight, textWidth);
    painter.setFont(bodyFont);
    painter.setPen(ink);
    if (_config.subtitle) {
        const QFont captionFont = AppleTypography::captionStyle().toFont();
        const QFontMetricsF captionMetrics(captionFont);
        const double total = bodyMetrics.height() + captionMetrics.height();
        const double top = box.center().y() - total / 2;
        painter.drawText(QRectF(left, top, textWidth, bodyMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
        painter.setFont(captionFont);
        painter.setPen(tokens.ink(50));
        painter.drawText(QRectF(left, top + bodyMetrics.height(), textWidth, captionMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         captionMetrics.elidedText(*_config.subtitle, Qt::ElideRight, textWidth));
    } else {
        painter.drawText(QRectF(left, box.top(), textWidth, box.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    }
    paintFocusRing(painter, box, AppRadii(tokens).radiusMd(), tokens, focusProgress());
}

SectionNavGroup::SectionNavGroup(std::optional<QString> label, QList<QWidget*> children, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(0);
    if (label) {
        auto* holder = new QWidget(this);
        auto* holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(8, 4, 8, 8);
        _label = new SectionLabel(*label, SectionLabelDensity::sidebar, std::nullopt, holder);
        _label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        holderLayout->addWidget(_label);
        layout->addWidget(holder);
    }
    for (int i = 0; i < children.size(); ++i) {
        if (i > 0)
            layout->addSpacing(2);
        layout->addWidget(children[i]);
    }
}

SectionNavSidebar::SectionNavSidebar(const QString& title, QList<QWidget*> children, QList<QWidget*> actions,
                                     QWidget* parent)
    : QWidget(parent), _title(title)
{
    setObjectName(QStringLiteral("section-nav-sidebar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new PanelHeaderRow(title, nullptr, std::move(actions), false, this));
    auto* scroll = new QScrollArea(this);
    // Its controls are the stops: the page itself takes no focus and shows no ring.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(8, 8, 8, 8);
    bodyLayout->setSpacing(0);
    for (QWidget* child : children)
        bodyLayout->addWidget(child);
    bodyLayout->addStretch(1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
}

void SectionNavSidebar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik
