#include "widgets/phone/glass_bottom_bar.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "widgets/phone/go_to_sheet.h"
#include "widgets/ui/controls/app_badge.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/gesture.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tolvik {
namespace {

constexpr char32_t kGlassBarMoreGlyph = 0xE0B6;
constexpr char32_t kGlassBarAssistantGlyph = 0xE412;
constexpr char32_t kGlassBarMicGlyph = 0xE118;

double glassBarLerp(double a, double b, double t)
{
    return a + (b - a) * t;
}

// The glass surface. Without a blur behind it, glass is a tint with a soft
// top-lit gradient over it.
class GlassBarSurface : public QWidget
{
public:
    explicit GlassBarSurface(GlassBottomBar* bar, QWidget* parent) : QWidget(parent), _bar(bar)
    {
        setObjectName(QStringLiteral("glassBottomBarPill"));
        connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double radius = std::min(_bar->cornerRadius(), height() / 2.0);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // The heavy glass shadow, approximated by a few soft rings.
        for (int i = 3; i >= 1; --i) {
            QPainterPath ring;
            ring.addRoundedRect(box.adjusted(-i, -i + 2, i, i + 2), radius + i, radius + i);
            painter.fillPath(ring, QColor(0, 0, 0, tokens.isDark() ? 18 : 8));
        }
        QPainterPath path;
        path.addRoundedRect(box, radius, radius);
        // No blur can be drawn behind a widget here, and a page under the translucent tint reads
        // through the bar as if it lay on it: the surface is the tint as it looks over the window's
        // ground, opaque.
        const QColor tint = glassBottomBarFill(tokens);
        painter.fillPath(path, AppTokens::compositeOver(tokens.colors.systemBackground, tint, tint.alphaF()));
        if (tokens.glass.enabled) {
            QLinearGradient gradient(box.topLeft(), box.bottomLeft());
            gradient.setColorAt(0, QColor(255, 255, 255, tokens.isDark() ? 22 : 90));
            gradient.setColorAt(1, QColor(255, 255, 255, 0));
            painter.fillPath(path, gradient);
        }
        painter.setPen(QPen(tokens.ink(8), tokens.spacing.borderWidthThin));
        painter.drawPath(path);
    }

private:
    GlassBottomBar* _bar;
};

} // namespace

QColor glassBottomBarFill(const AppTokens& tokens)
{
    const QColor base = tokens.colors.primarySidebarBackground;
    return tokens.glass.enabled ? withOpacity(base, 0.45) : withOpacity(base, 1.0);
}

GlassBarTab::GlassBarTab(char32_t icon, const QString& label, bool active, int badgeCount, QWidget* parent)
    : AppInteraction(parent), _icon(icon), _label(label), _active(active)
{
    setToolTip(label);
    setAccessibleName(label);
    setTouchTarget(false);
    NavBadgeConfig config;
    config.count = badgeCount;
    config.tone = NavBadgeTone::alert;
    config.ringColor = glassBottomBarFill(currentTokens());
    config.max = 99;
    _badge = new NavBadge(config, this);
    _badge->setVisible(badgeCount > 0);
    _clock = new RunningClockDot(this);
    _clock->setRingColor(glassBottomBarFill(currentTokens()));
}

void GlassBarTab::setRunningClockFacts(const RunningClockFacts& facts)
{
    _clock->setFacts(facts);
}

QColor GlassBarTab::iconColor() const
{
    const AppTokens& tokens = currentTokens();
    return _active ? tokens.colors.mePrimary : tokens.ink(50);
}

void GlassBarTab::setCollapse(double collapse)
{
    _collapse = collapse;
    const bool operable = collapse == 0;
    setAttribute(Qt::WA_TransparentForMouseEvents, !operable);
    setFocusPolicy(operable ? Qt::StrongFocus : Qt::NoFocus);
    // Only a fully expanded bar is read out.
    setAccessibleName(operable ? _label : QString());
    setToolTip(operable ? _label : QString());
    setVisible(collapse < 1);
    update();
}

double GlassBarTab::paintOpacity() const
{
    return std::clamp(1 - _collapse, 0.0, 1.0);
}

void GlassBarTab::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState&)
{
    const QRectF iconBox(box.center().x() - 10, box.center().y() - 10, 20, 20);
    paintAppGlyph(painter, iconBox, _icon, 20, iconColor());
    // The bar is where the keyboard starts on a phone-sized window: its tabs show where it is.
    const AppTokens& tokens = currentTokens();
    paintFocusRing(painter, box, AppRadii(tokens).radiusMd(), tokens, focusProgress());
}

void GlassBarTab::resizeEvent(QResizeEvent* event)
{
    AppInteraction::resizeEvent(event);
    const QSize s = _badge->sizeHint();
    const QRectF box = contentRect();
    // On the icon's top-right corner, above the icon's middle (the "more" icon's dots), kept
    // inside the slot so it is not clipped.
    const int iconRight = int(box.center().x() + 10);
    const int iconTop = int(box.center().y() - 10);
    const int left = std::max(0, std::min(iconRight - 4, width() - s.width()));
    _badge->setGeometry(left, std::max(0, iconTop + 6 - s.height()), s.width(), s.height());
    // Beyond the 20-point icon's top-right corner.
    _clock->move(qRound(box.center().x() + 10 + RunningClockDot::kOverhang - _clock->width()),
                 qRound(box.center().y() - 10 - RunningClockDot::kOverhang));
}

GlassBarAssistantPill::GlassBarAssistantPill(QWidget* parent) : AppInteraction(parent)
{
    setObjectName(QStringLiteral("glass-bar-assistant-pill"));
    setToolTip(QStringLiteral("Ask Wendo"));
    setAccessibleName(QStringLiteral("Ask Wendo"));
    setTouchTarget(false);
    setFillWidth(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A tap activates; a long press runs the other action instead.
    _gesture = new TapOrLongPressGestureRecognizer(this);
    _gesture->attach(this);
}

void GlassBarAssistantPill::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    const double radius = std::min(AppRadii(tokens).radiusXl(), box.height() / 2);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    painter.fillPath(path, tokens.ink(state.hot() ? 8 : 5));
    // The assistant's avatar.
    const QRectF avatar(box.left() + 8, box.center().y() - 14, 28, 28);
    QPainterPath circle;
    circle.addEllipse(avatar);
    painter.fillPath(circle, withOpacity(tokens.colors.mePrimary, 0.16));
    paintAppGlyph(painter, avatar, kGlassBarAssistantGlyph, 15, tokens.colors.mePrimary);
    const QRectF mic(box.right() - 12 - 16, box.center().y() - 8, 16, 16);
    paintAppGlyph(painter, mic, kGlassBarMicGlyph, 16, tokens.ink(30));
    const QFont font = AppleTypography::bodySmStyle().toFont();
    painter.setFont(font);
    painter.setPen(tokens.ink(40));
    const QRectF text(avatar.right() + 8, box.top(), std::max(0.0, mic.left() - 8 - avatar.right() - 8), box.height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(QStringLiteral("Ask Wendo..."), Qt::ElideRight, text.width()));
    paintFocusRing(painter, box, radius, tokens, focusProgress());
}

GlassBottomBar::GlassBottomBar(PhoneNavigation navigation, QWidget* parent)
    : QWidget(parent), _navigation(std::move(navigation))
{
    setObjectName(QStringLiteral("glassBottomBarOffset"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _padding = new QWidget(this);
    _padding->setObjectName(QStringLiteral("glassBottomBarPadding"));
    _surface = new GlassBarSurface(this, _padding);
    _pill = new GlassBarAssistantPill(_surface);
    connect(_pill, &AppInteraction::tapped, this, &GlassBottomBar::askWendoTapped);
    connect(_pill->gesture(), &TapOrLongPressGestureRecognizer::longPressed, this,
            &GlassBottomBar::askWendoLongPressed);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { rebuild(); });
    rebuild();
}

GlassBottomBar::~GlassBottomBar() = default;

void GlassBottomBar::setNavigation(PhoneNavigation navigation)
{
    _navigation = std::move(navigation);
    rebuild();
}

void GlassBottomBar::setWorkspaces(PhoneWorkspaces workspaces)
{
    _workspaces = std::move(workspaces);
}

void GlassBottomBar::rebuild()
{
    qDeleteAll(_tabs);
    _tabs.clear();
    delete _more;
    _more = nullptr;
    auto addTab = [this](const PhoneNavItem& item) {
        auto* tab = new GlassBarTab(item.icon, item.label, item.featureId == _navigation.activeFeature,
                                    _navigation.badge(item.featureId), _surface);
        tab->setObjectName(QStringLiteral("glass-bar-tab-") + item.featureId);
        tab->setRunningClockFacts(_navigation.clockFacts(item.featureId));
        connect(tab, &AppInteraction::tapped, this, [this, item] {
            // Navigating rebuilds the bar with new navigation values: call a copy.
            const auto navigateToItem = _navigation.navigateToItem;
            if (navigateToItem)
                navigateToItem(item);
        });
        _tabs.append(tab);
    };
    for (const PhoneNavItem& item : phoneLeftNavItems(_navigation.labels))
        if (_navigation.visible(item.featureId))
            addTab(item);
    const int leftCount = int(_tabs.size());
    if (const auto slot = phoneNavSlots(_navigation).slot)
        addTab(*slot);
    // The slot tab goes right of the pill; the order in _tabs is left to right.
    Q_UNUSED(leftCount);
    _more = new GlassBarTab(kGlassBarMoreGlyph, QStringLiteral("More sections"), false,
                            phoneMoreBadgeCount(_navigation), _surface);
    _more->setObjectName(QStringLiteral("glass-bar-more"));
    connect(_more, &AppInteraction::tapped, this, [this] { openMoreSheet(); });
    for (GlassBarTab* tab : _tabs)
        tab->show();
    _more->show();
    setCollapse(_collapse);
    updateGeometry();
}

void GlassBottomBar::openMoreSheet()
{
    spawn(showMobileMoreSheet(this, _navigation, _workspaces), "phone go-to sheet");
}

double GlassBottomBar::sideInset() const
{
    return glassBarLerp(12, 32, _collapse);
}

double GlassBottomBar::barHeight() const
{
    return glassBarLerp(56, 48, _collapse);
}

double GlassBottomBar::cornerRadius() const
{
    const AppRadii radii = AppRadii::current();
    return glassBarLerp(radii.radius3xl(), radii.radius2xl(), _collapse);
}

void GlassBottomBar::setBottomSystemInset(double inset)
{
    _bottomSystemInset = inset;
    relayout();
}

int GlassBottomBar::overallHeight() const
{
    return int(std::ceil(barHeight() + std::max(6.0, _bottomSystemInset - 10)));
}

QSize GlassBottomBar::sizeHint() const
{
    return {360, int(std::ceil(56 + std::max(6.0, _bottomSystemInset - 10)))};
}

QRectF GlassBottomBar::surfaceRect() const
{
    const double bottom = std::max(6.0, _bottomSystemInset - 10);
    const double h = barHeight();
    return QRectF(sideInset(), height() - bottom - h, std::max(0.0, width() - 2 * sideInset()), h);
}

void GlassBottomBar::setCollapse(double collapse)
{
    _collapse = std::clamp(collapse, 0.0, 1.0);
    for (GlassBarTab* tab : _tabs)
        tab->setCollapse(_collapse);
    if (_more)
        _more->setCollapse(_collapse);
    relayout();
}

void GlassBottomBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void GlassBottomBar::relayout()
{
    const QRectF surface = surfaceRect();
    _padding->setGeometry(QRectF(0, 0, width(), height()).toAlignedRect());
    _surface->setGeometry(surface.toAlignedRect());
    const double slotWidth = 44 * std::clamp(1 - _collapse, 0.0, 1.0);
    const double inner = 6;
    double x = inner;
    const double h = _surface->height();
    const int slotTop = int((h - 44) / 2);
    const int leftTabs = int(std::count_if(_tabs.begin(), _tabs.end(), [](GlassBarTab* t) {
        return t->objectName() == QLatin1String("glass-bar-tab-tasks") ||
               t->objectName() == QLatin1String("glass-bar-tab-chats");
    }));
    for (int i = 0; i < leftTabs; ++i) {
        _tabs[i]->setGeometry(int(x), slotTop, int(std::round(slotWidth)), 44);
        x += slotWidth;
    }
    double right = _surface->width() - inner;
    if (_more) {
        right -= slotWidth;
        _more->setGeometry(int(right), slotTop, int(std::round(slotWidth)), 44);
    }
    for (int i = int(_tabs.size()) - 1; i >= leftTabs; --i) {
        right -= slotWidth;
        _tabs[i]->setGeometry(int(right), slotTop, int(std::round(slotWidth)), 44);
    }
    const double gap = slotWidth > 0 ? 4 : 0;
    _pill->setGeometry(int(x + gap), int((h - 44) / 2), std::max(0, int(right - gap - x - gap)), 44);
    update();
}

} // namespace tolvik
