#include "widgets/work/linked_pane.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/layout/panel_chrome.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/work/linked_column_item_actions.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kLinkedToggleOpenGlyph = 0xE06F;   // chevron-right: slide the pane away
constexpr char32_t kLinkedToggleClosedGlyph = 0xE098; // columns-2: a pane beside
constexpr char32_t kLinkedFoldGlyph = 0xE06F;         // chevron-right, turned while unfolded
constexpr int kLinkedBadgeOutside = 2;

} // namespace

LinkedPane::LinkedPane(LinkedPaneConfig config, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("linked-pane"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (!config.title.isEmpty()) {
        PanelHeaderConfig header;
        header.title = config.title;
        header.actions = config.actions;
        if (const std::optional<LinkedColumnItemControls> item = LinkedColumnItemControls::maybeOf(parent)) {
            header.leading = linkedColumnItemBack(*item);
            if (QWidget* openFull = linkedColumnItemOpenFull(*item))
                header.actions.append(openFull);
        } else if (config.closable) {
            auto* close = new PanelCloseButton(config.closeLabel);
            if (!config.closeKey.isEmpty())
                close->setObjectName(config.closeKey);
            connect(close, &AppInteraction::tapped, this, &LinkedPane::closeRequested);
            header.actions.append(close);
        }
        _titleRow = new PanelHeader(std::move(header), this);
        _titleRow->setObjectName(QStringLiteral("linked-pane-title"));
        layout->addWidget(_titleRow);
    } else {
        // Untitled: the actions have no row to sit in.
        qDeleteAll(config.actions);
    }
    _body = config.body ? config.body : new QWidget();
    if (config.scrolls) {
        auto* inner = new QWidget();
        auto* innerLayout = new QVBoxLayout(inner);
        innerLayout->setContentsMargins(16, 16, 16, 48);
        innerLayout->addWidget(_body);
        innerLayout->addStretch(1);
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("linked-pane-scroll"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(inner);
        layout->addWidget(scroll, 1);
    } else {
        layout->addWidget(_body, 1);
    }
    if (config.footer) {
        auto* footer = new QWidget(this);
        auto* footerLayout = new QVBoxLayout(footer);
        footerLayout->setContentsMargins(12, 12, 12, 12);
        footerLayout->addWidget(config.footer);
        layout->addWidget(footer);
    }
}

void LinkedPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), panelBandColor());
}

LinkedPaneToggle::LinkedPaneToggle(bool open, QWidget* badge, QWidget* parent) : QWidget(parent), _badge(badge)
{
    setObjectName(QStringLiteral("linked-work-toggle"));
    _button = new AppIconButton(kLinkedToggleClosedGlyph, QString(), this);
    _button->setObjectName(QStringLiteral("linked-work-toggle-button"));
    _button->setBoxSize(32);
    _button->setIconSize(16);
    _button->setAdaptive(true);
    _button->setShowTooltip(true);
    connect(_button, &AppInteraction::tapped, this, &LinkedPaneToggle::pressed);
    if (_badge) {
        _badge->setParent(this);
        // The badge is only a mark: presses go through to the button.
        _badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        for (QWidget* child : _badge->findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        _badge->raise();
    }
    setOpen(open);
}

void LinkedPaneToggle::setOpen(bool open)
{
    _open = open;
    const QString label = open ? QStringLiteral("Hide linked work") : QStringLiteral("Show linked work");
    _button->setIcon(open ? kLinkedToggleOpenGlyph : kLinkedToggleClosedGlyph);
    _button->setTooltip(label);
    _button->setAccessibleName(label);
    _button->setTinted(open);
    place();
}

QSize LinkedPaneToggle::sizeHint() const
{
    const QSize button = _button->sizeHint();
    return _badge ? button + QSize(kLinkedBadgeOutside, kLinkedBadgeOutside) : button;
}

void LinkedPaneToggle::resizeEvent(QResizeEvent*)
{
    place();
}

void LinkedPaneToggle::mousePressEvent(QMouseEvent* event)
{
    event->setAccepted(event->button() == Qt::LeftButton);
}

void LinkedPaneToggle::mouseReleaseEvent(QMouseEvent* event)
{
    // The strip the badge sticks out over belongs to the button too.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        _button->activate();
}

void LinkedPaneToggle::place()
{
    const QSize button = _button->sizeHint();
    const int top = _badge ? kLinkedBadgeOutside : 0;
    _button->setGeometry(0, top, button.width(), button.height());
    if (_badge) {
        const QSize badge = _badge->sizeHint();
        _badge->setGeometry(button.width() + kLinkedBadgeOutside - badge.width(), 0, badge.width(), badge.height());
        _badge->raise();
    }
    updateGeometry();
}

LinkedRows::LinkedRows(QList<QWidget*> rows, int limit, QWidget* parent)
    : QWidget(parent), _rows(std::move(rows)), _limit(limit)
{
    setObjectName(QStringLiteral("linked-rows"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QWidget* row : _rows)
        layout->addWidget(row);
    if (_rows.size() > _limit) {
        _fold = new LinkedFoldRow(false, static_cast<int>(_rows.size()) - _limit, this);
        _fold->setObjectName(QStringLiteral("linked-fold"));
        connect(_fold, &LinkedFoldRow::toggled, this, [this] { setExpanded(!_expanded); });
        layout->addWidget(_fold);
    }
    apply();
}

void LinkedRows::setExpanded(bool expanded)
{
    _expanded = expanded;
    apply();
}

int LinkedRows::shownCount() const
{
    return _expanded || _rows.size() <= _limit ? static_cast<int>(_rows.size()) : _limit;
}

void LinkedRows::apply()
{
    const int shown = shownCount();
    for (int i = 0; i < _rows.size(); ++i)
        _rows[i]->setVisible(i < shown);
    if (_fold)
        _fold->setState(_expanded, static_cast<int>(_rows.size()) - _limit);
}

LinkedFoldRow::LinkedFoldRow(bool expanded, int hiddenCount, QWidget* parent)
    : QWidget(parent), _expanded(expanded), _hidden(hiddenCount), _turn(expanded ? 1.0 : 0.0)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(text());
}

void LinkedFoldRow::setState(bool expanded, int hiddenCount)
{
    _expanded = expanded;
    _hidden = hiddenCount;
    setAccessibleName(text());
    QAccessibleStateChangeEvent event(this, [] {
        QAccessible::State changed;
        changed.expanded = true;
        return changed;
    }());
    QAccessible::updateAccessibility(&event);
    ease(_turnMotion, _turn, expanded ? 1.0 : 0.0);
    update();
}

void LinkedFoldRow::ease(QVariantAnimation*& motion, double& value, double target)
{
    if (motion)
        motion->stop();
    // Nothing animates unseen.
    if (!isVisible() || value == target) {
        value = target;
        update();
        return;
    }
    if (!motion) {
        motion = new QVariantAnimation(this);
        motion->setDuration(150);
        motion->setEasingCurve(QEasingCurve::OutCubic);
        connect(motion, &QVariantAnimation::valueChanged, this, [this, &value](const QVariant& now) {
            value = now.toDouble();
            update();
        });
    }
    motion->setStartValue(value);
    motion->setEndValue(target);
    motion->start();
}

void LinkedFoldRow::setHot(bool hot)
{
    ease(_heatMotion, _heat, hot ? 1.0 : 0.0);
}

bool LinkedFoldRow::easing() const
{
    const auto running = [](const QVariantAnimation* motion) {
        return motion && motion->state() == QAbstractAnimation::Running;
    };
    return running(_turnMotion) || running(_heatMotion);
}

QString LinkedFoldRow::text() const
{
    return _expanded ? QStringLiteral("Show fewer") : QStringLiteral("Show %1 more").arg(_hidden);
}

void LinkedFoldRow::activate()
{
    Q_EMIT toggled();
}

QSize LinkedFoldRow::sizeHint() const
{
    const QFontMetricsF metrics(AppleTypography::captionStyle().toFont());
    return {static_cast<int>(12 + 10 + metrics.horizontalAdvance(text()) + 16), 32};
}

void LinkedFoldRow::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (_heat > 0) {
        QColor wash = tokens.ink(5);
        wash.setAlphaF(wash.alphaF() * _heat);
        painter.fillRect(rect(), wash);
    }
    const QColor cold = tokens.ink(40);
    const QColor warm = tokens.ink(70);
    const auto mix = [this](double from, double to) { return from + (to - from) * _heat; };
    const QColor ink = QColor::fromRgbF(float(mix(cold.redF(), warm.redF())), float(mix(cold.greenF(), warm.greenF())),
                                        float(mix(cold.blueF(), warm.blueF())), float(mix(cold.alphaF(), warm.alphaF())));
    const QRectF icon(8, (height() - 12) / 2.0, 12, 12);
    paintAppGlyph(painter, icon, kLinkedFoldGlyph, 12, ink, 90 * _turn);
    painter.setFont(AppleTypography::captionStyle().toFont());
    painter.setPen(ink);
    painter.drawText(QRectF(icon.right() + 10, 0, width() - icon.right() - 10, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

void LinkedFoldRow::enterEvent(QEnterEvent*)
{
    _hovered = true;
    setHot(true);
}

void LinkedFoldRow::leaveEvent(QEvent*)
{
    _hovered = false;
    _pressed = false;
    setHot(false);
}

void LinkedFoldRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        _pressed = true;
        setHot(true);
    }
}

void LinkedFoldRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool was = _pressed;
    _pressed = false;
    setHot(_hovered);
    if (was && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
}

void LinkedFoldRow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        activate();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tolvik
