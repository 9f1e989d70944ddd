#include "widgets/ui/controls/app_tabs.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/glass_theme.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_tabs_accessible.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tolvik {
namespace app_tabs_detail {

void tabsPaintShadows(QPainter& painter, const QRectF& box, double radius, const ShadowList& shadows, double opacity)
{
    for (const BoxShadow& s : shadows) {
        const QRectF base = box.translated(s.offset).adjusted(-s.spread, -s.spread, s.spread, s.spread);
        const int rings = s.blurRadius > 0 ? 3 : 1;
        for (int i = rings; i >= 1; --i) {
            const double grow = s.blurRadius * i / (2.0 * rings);
            QColor c = s.color;
            c.setAlphaF(float(c.alphaF() * opacity / rings));
            QPainterPath path;
            path.addRoundedRect(base.adjusted(-grow, -grow, grow, grow), radius + grow, radius + grow);
            painter.fillPath(path, c);
        }
    }
}

constexpr double kIndicatorHeight = 2;
constexpr double kIndicatorInset = 8;

} // namespace app_tabs_detail

AppTabTrigger::AppTabTrigger(const AppTabItem& item, AppTabsVariant variant, QWidget* parent)
    : AppInteraction(parent), _label(item.label), _child(item.child), _variant(variant), _selection([this] {
          update();
          if (parentWidget())
              parentWidget()->update();
      })
{
    setObjectName(QStringLiteral("app-tab-trigger"));
    setAccessibleName(item.label);
    setAccessibleSelected(this, false);
    connect(this, &AppInteraction::stateChanged, this, [this] {
        if (_child) {
            QPalette palette = _child->palette();
            palette.setColor(QPalette::WindowText, textColor());
            palette.setColor(QPalette::Text, textColor());
            _child->setPalette(palette);
        }
    });
    if (_child) {
        _child->setParent(this);
        _child->setAttribute(Qt::WA_TransparentForMouseEvents);
        _child->setFont(labelFont());
        _child->show();
    }
}

AppTabTrigger::~AppTabTrigger() = default;

void AppTabTrigger::setVariant(AppTabsVariant variant)
{
    _variant = variant;
    if (_child)
        _child->setFont(labelFont());
    refreshInteraction();
    update();
}

void AppTabTrigger::setSelected(bool selected)
{
    if (selected == _selected)
        return;
    _selected = selected;
    setAccessibleSelected(this, selected);
    // A bar being built shows its selection at once; a shown one fades.
    if (isVisible())
        _selection.animateTo(selected ? 1 : 0, kFadeMs);
    else
        _selection.jumpTo(selected ? 1 : 0);
    update();
}

void AppTabTrigger::setTriggerPadding(std::optional<QMargins> padding)
{
    _padding = padding;
    refreshInteraction();
}

void AppTabTrigger::setTextSize(std::optional<double> size)
{
    _textSize = size;
    if (_child)
        _child->setFont(labelFont());
    refreshInteraction();
}

QMargins AppTabTrigger::padding() const
{
    if (_padding)
        return *_padding;
    return _variant == AppTabsVariant::compact ? QMargins(12, 6, 12, 6) : QMargins(16, 8, 16, 8);
}

double AppTabTrigger::textSize() const
{
    return _textSize.value_or(_variant == AppTabsVariant::compact ? 12 : 14);
}

bool AppTabTrigger::isRaised() const
{
    return _selected && _variant != AppTabsVariant::line;
}

QFont AppTabTrigger::labelFont() const
{
    // The user's text size applies, as to every style of the kit.
    return AppleTypography::role(AppleTypography::medium(), textSize()).toFont();
}

QColor AppTabTrigger::restTextColor() const
{
    const AppTokens& tokens = currentTokens();
    return _variant == AppTabsVariant::compact ? tokens.ink(40) : tokens.colors.secondaryLabel;
}

QColor AppTabTrigger::hotTextColor() const
{
    const AppTokens& tokens = currentTokens();
    return _variant == AppTabsVariant::compact ? tokens.ink(60) : tokens.colors.label;
}

QColor AppTabTrigger::textColor() const
{
    const QColor unselected = mixColors(restTextColor(), hotTextColor(), hotProgress());
    return mixColors(unselected, currentTokens().colors.label, _selection.value());
}

QColor AppTabTrigger::backgroundColor() const
{
    if (_variant == AppTabsVariant::line)
        return Qt::transparent;
    QColor raised = currentTokens().ink(10);
    raised.setAlphaF(float(raised.alphaF() * _selection.value()));
    return raised;
}

QSize AppTabTrigger::contentSize() const
{
    const QMargins p = padding();
    double textWidth = 0;
    if (_child)
        textWidth = _child->sizeHint().width();
    else
        textWidth = QFontMetricsF(labelFont()).horizontalAdvance(_label);
    // Line height 1.0: the line is as tall as the font size; a view of the caller's (a label
    // with a count) in a larger font keeps its own height, or its letters are cut.
    int line = int(std::ceil(textSize() * userFontScale()));
    if (_child)
        line = std::max(line, _child->sizeHint().height());
    return {int(std::ceil(textWidth)) + p.left() + p.right(), line + p.top() + p.bottom()};
}

void AppTabTrigger::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    const double radius = AppRadii(tokens).radiusMd();
    if (_variant != AppTabsVariant::line && _selection.value() > 0) {
        if (_variant == AppTabsVariant::segmented)
            app_tabs_detail::tabsPaintShadows(painter, box, radius, AppShadows::sm(), _selection.value());
        QPainterPath path;
        path.addRoundedRect(box, radius, radius);
        painter.fillPath(path, backgroundColor());
    }
    // A tab the keyboard reached shows it, selected or not.
    if (state.focused)
        paintFocusRing(painter, box, radius, tokens, focusProgress());
    if (_child)
        return;
    const QRectF inner = box.marginsRemoved(QMarginsF(padding()));
    painter.setFont(labelFont());
    painter.setPen(textColor());
    const QString text = QFontMetricsF(labelFont()).elidedText(_label, Qt::ElideRight, inner.width());
    painter.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, text);
}

void AppTabTrigger::resizeEvent(QResizeEvent* event)
{
    AppInteraction::resizeEvent(event);
    placeChild();
}

void AppTabTrigger::placeChild()
{
    if (!_child)
        return;
    const QRect inner = contentRect().toRect().marginsRemoved(padding());
    const QSize hint = _child->sizeHint();
    const int w = std::min(hint.width(), inner.width());
    const int h = std::min(hint.height(), inner.height());
    _child->setGeometry(QRect(inner.center().x() - w / 2 + 1, inner.center().y() - h / 2 + 1, w, h)
                            .intersected(inner));
}

AppTabs::AppTabs(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("app-tabs"));
    auto* row = new QHBoxLayout(this);
    row->setSizeConstraint(QLayout::SetMinimumSize);
    applyToTriggers();
}

AppTabs::~AppTabs() = default;

void AppTabs::setTabs(const QList<AppTabItem>& tabs)
{
    _tabs = tabs;
    rebuild();
}

void AppTabs::setValue(const QVariant& value)
{
    _value = value;
    for (int i = 0; i < _triggers.size(); ++i)
        _triggers[i]->setSelected(_tabs[i].value == _value);
}

void AppTabs::setVariant(AppTabsVariant variant)
{
    _variant = variant;
    applyToTriggers();
}

void AppTabs::setExpand(bool expand)
{
    _expand = expand;
    applyToTriggers();
}

void AppTabs::setTriggerPadding(std::optional<QMargins> padding)
{
    _triggerPadding = padding;
    applyToTriggers();
}

void AppTabs::setTextSize(std::optional<double> size)
{
    _textSize = size;
    applyToTriggers();
}

void AppTabs::setTouchTargets(bool touchTargets)
{
    _touchTargets = touchTargets;
    applyToTriggers();
}

int AppTabs::spacing() const
{
    return _variant == AppTabsVariant::segmented ? 2 : 4;
}

QMargins AppTabs::barPadding() const
{
    return _variant == AppTabsVariant::line ? QMargins() : QMargins(4, 4, 4, 4);
}

QColor AppTabs::barColor() const
{
    return _variant == AppTabsVariant::line ? QColor(Qt::transparent) : currentTokens().ink(5);
}

void AppTabs::rebuild()
{
    qDeleteAll(_triggers);
    _triggers.clear();
    auto* row = static_cast<QHBoxLayout*>(layout());
    while (QLayoutItem* item = row->takeAt(0))
        delete item;
    for (const AppTabItem& item : _tabs) {
        auto* trigger = new AppTabTrigger(item, _variant, this);
        const QVariant value = item.value;
        connect(trigger, &AppInteraction::tapped, this, [this, value] { Q_EMIT valueChosen(value); });
        trigger->setSelected(value == _value);
        _triggers.append(trigger);
    }
    // The children now belong to their triggers.
    for (AppTabItem& item : _tabs)
        item.child = nullptr;
    applyToTriggers();
}

void AppTabs::applyToTriggers()
{
    auto* row = static_cast<QHBoxLayout*>(layout());
    while (QLayoutItem* item = row->takeAt(0))
        delete item;
    QMargins margins = barPadding();
    // Room for the underline, which reaches 1 below the triggers.
    if (_variant == AppTabsVariant::line)
        margins.setBottom(1);
    row->setContentsMargins(margins);
    row->setSpacing(spacing());
    for (AppTabTrigger* trigger : std::as_const(_triggers)) {
        trigger->setVariant(_variant);
        trigger->setTriggerPadding(_triggerPadding);
        trigger->setTextSize(_textSize);
        trigger->setFillWidth(_expand);
        trigger->setTouchTarget(_touchTargets ? std::optional<bool>() : std::optional<bool>(false));
        trigger->setSizePolicy(_expand ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
        row->addWidget(trigger, _expand ? 1 : 0);
    }
    setSizePolicy(_expand ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
    updateGeometry();
    update();
}

QRectF AppTabs::indicatorRect(int index) const
{
    if (index < 0 || index >= _triggers.size())
        return {};
    const AppTabTrigger* trigger = _triggers[index];
    const QRectF box = trigger->contentRect().translated(trigger->pos());
    const double inset = app_tabs_detail::kIndicatorInset;
    return {box.left() + inset, box.bottom() + 1 - app_tabs_detail::kIndicatorHeight, box.width() - 2 * inset,
            app_tabs_detail::kIndicatorHeight};
}

void AppTabs::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTokens& tokens = currentTokens();
    const double radius = AppRadii(tokens).base();
    if (_variant != AppTabsVariant::line) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(path, barColor());
        return;
    }
    for (int i = 0; i < _triggers.size(); ++i) {
        const double opacity = _triggers[i]->indicatorOpacity();
        if (opacity <= 0)
            continue;
        QColor color = tokens.colors.mePrimary;
        color.setAlphaF(float(color.alphaF() * opacity));
        QPainterPath path;
        path.addRoundedRect(indicatorRect(i), 2, 2);
        painter.fillPath(path, color);
    }
}

} // namespace tolvik
