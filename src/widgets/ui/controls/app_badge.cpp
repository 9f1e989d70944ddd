#include "widgets/ui/controls/app_badge.h"

#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "core/theme/theme_fonts.h"
#include "widgets/ui/controls/app_foundations.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {
constexpr int kAppBadgeIconSize = 12;
constexpr int kAppBadgeTrailingGap = 6;

QFont appBadgeLabelFont()
{
    return AppleTypography::role(500, 12).withLineHeight(1.0).toFont();
}

QFont appBadgeIconFont()
{
    QFont font(ThemeFonts::iconFamily());
    font.setPixelSize(kAppBadgeIconSize);
    return font;
}

QFont navBadgeFont()
{
    TextStyle style = AppleTypography::createTextTheme(currentTokens().brightness).labelSmall;
    return style.withWeight(600).withLineHeight(1.0).toFont();
}
} // namespace

struct AppBadge::Parts
{
    QRectF icon;
    QRectF label;
    QString labelText;
    QRectF trailing;
    QRectF count;
    double width = 0;
};

AppBadge::AppBadge(AppBadgeConfig config, QWidget* parent) : AppInteraction(parent), _config(std::move(config))
{
    setObjectName(QStringLiteral("appBadge"));
    setAccessibleName(_config.label);
    // Pills keep their size in rows; the row gives the touch room.
    setTouchTarget(false);
    setTapAvailable(_config.pressable);
    if (_config.trailing)
        _config.trailing->setParent(this);
    setShrinkable(true);
    _targetBackground = backgroundColor();
    _targetForeground = foregroundColor();
    connect(this, &AppInteraction::stateChanged, this, [this] { retarget(); });
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] {
        _transition.cancel();
        _targetBackground = backgroundColor();
        _targetForeground = foregroundColor();
    });
}

AppBadge::~AppBadge()
{
    _transition.cancel();
}

void AppBadge::setSelected(bool selected)
{
    if (_config.selected == selected)
        return;
    _config.selected = selected;
    retarget();
}

void AppBadge::retarget()
{
    const QColor background = backgroundColor();
    const QColor foreground = foregroundColor();
    if (background == _targetBackground && foreground == _targetForeground)
        return;
    _fromBackground = shownBackgroundColor();
    _fromForeground = shownForegroundColor();
    _targetBackground = background;
    _targetForeground = foreground;
    _transitionStartMicros = Clock::instance().monotonicMicros();
    update();
    if (_transition.isActive())
        return;
    QPointer<AppBadge> self(this);
    _transition = Scheduler::instance().periodic(16, [self] {
        if (!self)
            return;
        self->update();
        if (self->transitionProgress() >= 1)
            self->_transition.cancel();
    });
}

double AppBadge::transitionProgress() const
{
    if (!_transition.isActive())
        return 1;
    const double durationMicros = currentTokens().motion.fastMs * 1000.0;
    const double elapsed = static_cast<double>(Clock::instance().monotonicMicros() - _transitionStartMicros);
    return std::clamp(elapsed / durationMicros, 0.0, 1.0);
}

QColor AppBadge::shownBackgroundColor() const
{
    const double t = transitionProgress();
    return t >= 1 ? _targetBackground : mixColors(_fromBackground, _targetBackground, t);
}

QColor AppBadge::shownForegroundColor() const
{
    const double t = transitionProgress();
    return t >= 1 ? _targetForeground : mixColors(_fromForeground, _targetForeground, t);
}

QMargins AppBadge::padding() const
{
    if (_config.padding)
        return *_config.padding;
    return _config.size == AppBadgeSize::sm ? QMargins(12, 2, 12, 2) : QMargins(16, 4, 16, 4);
}

QColor AppBadge::backgroundColor() const
{
    const AppTokens& tokens = currentTokens();
    if (_config.variant == AppBadgeVariant::status)
        return _config.background.value_or(tokens.ink(InkStep::ink08));
    if (_config.selected)
        return tokens.ink(InkStep::ink15);
    return tokens.ink(isHot() ? InkStep::ink08 : InkStep::ink05);
}

QColor AppBadge::foregroundColor() const
{
    const AppTokens& tokens = currentTokens();
    if (_config.variant == AppBadgeVariant::status)
        return _config.foreground.value_or(tokens.ink(InkStep::ink50));
    if (_config.selected)
        return tokens.colors.label;
    return tokens.ink(isHot() ? InkStep::ink60 : InkStep::ink40);
}

AppBadge::Parts AppBadge::measure(double width) const
{
    Parts parts;
    const QMargins pad = padding();
    const QFontMetricsF labelMetrics(appBadgeLabelFont());
    const QSize trailingSize = _config.trailing ? _config.trailing->sizeHint() : QSize();
    const double contentHeight = std::max<double>({labelMetrics.height(), static_cast<double>(kAppBadgeIconSize), static_cast<double>(trailingSize.height())});
    const double top = pad.top();
    double x = pad.left();
    if (_config.icon) {
        parts.icon = QRectF(x, top + (contentHeight - kAppBadgeIconSize) / 2, kAppBadgeIconSize, kAppBadgeIconSize);
        x += kAppBadgeIconSize + _config.iconGap;
    }
    const double labelWidth = labelMetrics.horizontalAdvance(_config.label);
    double tail = 0;
    if (_config.trailing)
        tail += kAppBadgeTrailingGap + trailingSize.width();
    const bool hasCount = _config.count && *_config.count > 0;
    double countWidth = 0;
    if (hasCount) {
        countWidth = labelMetrics.horizontalAdvance(QString::number(*_config.count));
        tail += _config.iconGap + countWidth;
    }
    // Cut the label (never the count) when the badge is narrower than it wants.
    const double natural = x + labelWidth + tail + pad.right();
    const double shownLabel = width > 0 && width < natural ? std::max(0.0, labelWidth - (natural - width)) : labelWidth;
    parts.labelText = labelMetrics.elidedText(_config.label, Qt::ElideRight, shownLabel + 0.5);
    parts.label = QRectF(x, top, shownLabel, contentHeight);
    x += shownLabel;
    if (_config.trailing) {
        x += kAppBadgeTrailingGap;
        parts.trailing = QRectF(x, top + (contentHeight - trailingSize.height()) / 2, trailingSize.width(),
                                trailingSize.height());
        x += trailingSize.width();
    }
    if (hasCount) {
        x += _config.iconGap;
        parts.count = QRectF(x, top, countWidth, contentHeight);
        x += countWidth;
    }
    parts.width = x + pad.right();
    return parts;
}

QSize AppBadge::contentSize() const
{
    const Parts parts = measure(0);
    const QMargins pad = padding();
    return {static_cast<int>(std::ceil(parts.width)),
            static_cast<int>(std::ceil(parts.label.height())) + pad.top() + pad.bottom()};
}

QSize AppBadge::minimumSizeHint() const
{
    const QMargins pad = padding();
    return {pad.left() + pad.right(), sizeHint().height()};
}

void AppBadge::resizeEvent(QResizeEvent* event)
{
    AppInteraction::resizeEvent(event);
    if (_config.trailing) {
        const QRectF box = contentRect();
        _config.trailing->setGeometry(measure(box.width()).trailing.translated(box.topLeft()).toRect());
    }
}

void AppBadge::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState&)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(shownBackgroundColor());
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    // Inside the pill: rows pack pills edge to edge, so nothing outside would show.
    paintFocusRing(painter, box, box.height() / 2, currentTokens(), focusProgress());

    painter.translate(box.topLeft());
    const Parts parts = measure(box.width());
    const QColor fg = shownForegroundColor();
    if (_config.icon) {
        painter.setFont(appBadgeIconFont());
        painter.setPen(fg);
        painter.drawText(parts.icon, Qt::AlignCenter, QString::fromUcs4(&*_config.icon, 1));
    }
    painter.setFont(appBadgeLabelFont());
    painter.setPen(fg);
    painter.drawText(parts.label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, parts.labelText);
    if (!parts.count.isNull()) {
        painter.setPen(currentTokens().ink(InkStep::ink25));
        painter.drawText(parts.count, Qt::AlignLeft | Qt::AlignVCenter, QString::number(*_config.count));
    }
}

NavBadge::NavBadge(NavBadgeConfig config, QWidget* parent) : QWidget(parent), _config(std::move(config))
{
    setObjectName(QStringLiteral("navBadge"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] {
        relayout();
        update();
    });
    relayout();
}

NavBadge::~NavBadge() = default;

QString NavBadge::textFor(int count, int max)
{
    if (count < 1)
        return {};
    if (count > max)
        return QString::number(max) + QLatin1Char('+');
    return QString::number(count);
}

QString NavBadge::text() const
{
    return textFor(_config.count, _config.max);
}

void NavBadge::setCount(int count)
{
    if (count == _config.count)
        return;
    _config.count = count;
    relayout();
    update();
}

QColor NavBadge::fillColor() const
{
    const Brightness b = currentTokens().brightness;
    switch (_config.tone) {
    case NavBadgeTone::alert: return currentTokens().colors.destructive;
    case NavBadgeTone::filter:
    case NavBadgeTone::unread: return AppleColors::createColorScheme(QStringLiteral("me"), b).primary;
    case NavBadgeTone::call: return QColor(0x22, 0xD3, 0xA6);
    }
    return currentTokens().colors.destructive;
}

QColor NavBadge::textColor() const
{
    const Brightness b = currentTokens().brightness;
    switch (_config.tone) {
    case NavBadgeTone::alert: return AppleColors::createColorScheme(QStringLiteral("me"), b).onError;
    case NavBadgeTone::filter:
    case NavBadgeTone::unread: return AppleColors::createColorScheme(QStringLiteral("me"), b).onPrimary;
    case NavBadgeTone::call: return QColor(0x04, 0x12, 0x0E);
    }
    return Qt::white;
}

QColor NavBadge::ringColor() const
{
    if (_config.isInline || !_config.ringed)
        return {};
    return _config.ringColor.value_or(currentTokens().colors.primarySidebarBackground);
}

int NavBadge::ringMargin() const
{
    return ringColor().isValid() ? static_cast<int>(std::ceil(kRingWidth)) : 0;
}

QSize NavBadge::bubbleSize() const
{
    const QString shown = text();
    if (shown.isEmpty())
        return {0, 0};
    const double textWidth = QFontMetricsF(navBadgeFont()).horizontalAdvance(shown);
    return {std::max(kHeight, static_cast<int>(std::ceil(textWidth + 2 * 3))), kHeight};
}

QSize NavBadge::sizeHint() const
{
    const QSize bubble = bubbleSize();
    if (bubble.isEmpty())
        return {0, 0};
    const int m = ringMargin();
    return bubble + QSize(2 * m, 2 * m);
}

void NavBadge::placeOver(QWidget* icon)
{
    if (_icon)
        _icon->removeEventFilter(this);
    _icon = icon;
    if (icon) {
        setParent(icon->parentWidget());
        icon->installEventFilter(this);
    }
    relayout();
    show();
}

bool NavBadge::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _icon && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        relayout();
    return QWidget::eventFilter(watched, event);
}

void NavBadge::relayout()
{
    const QSize size = sizeHint();
    setFixedSize(size);
    setAccessibleName(text());
    // Below 1 nothing is drawn; a badge without a parent is never shown from here.
    if (size.isEmpty())
        hide();
    else if (parentWidget() && isHidden())
        show();
    if (_icon && !_config.isInline) {
        // The bubble's top-right corner: 4 above the icon, 6 beyond its right edge.
        const QRect icon = _icon->geometry();
        const int m = ringMargin();
        move(icon.x() + icon.width() + 6 - bubbleSize().width() - m, icon.y() - 4 - m);
        raise();
    }
}

void NavBadge::paintEvent(QPaintEvent*)
{
    const QString shown = text();
    if (shown.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int m = ringMargin();
    const QRectF bubble(m, m, bubbleSize().width(), kHeight);
    const QColor ring = ringColor();
    if (ring.isValid()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ring);
        const QRectF outer = bubble.adjusted(-kRingWidth, -kRingWidth, kRingWidth, kRingWidth);
        painter.drawRoundedRect(outer, 7 + kRingWidth, 7 + kRingWidth);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    painter.drawRoundedRect(bubble, 7, 7);
    painter.setFont(navBadgeFont());
    painter.setPen(textColor());
    painter.drawText(bubble, Qt::AlignCenter, shown);
}

} // namespace tolvik
