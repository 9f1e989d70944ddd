#include "widgets/knowledge/explore_tab_bar.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/filter_pill_row.h"
#include "widgets/ui/controls/pressable.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace tolvik {

QString exploreTabText(KnowledgeContentType type)
{
    using T = KnowledgeContentType;
    switch (type) {
    case T::all: return QStringLiteral("\u2728 For You");
    case T::saved: return QStringLiteral("\U0001F516 Saved");
    case T::articles: return QStringLiteral("\U0001F4F0 Articles");
    case T::videos: return QStringLiteral("\U0001F3AC Videos");
    case T::shorts: return QStringLiteral("\u26A1 Shorts");
    case T::books: return QStringLiteral("\U0001F4DA Books");
    case T::podcasts: return QStringLiteral("\U0001F399 Podcasts"); // no variation selector
    case T::quotes: return QStringLiteral("\U0001F4AC Quotes");
    case T::papers: return QStringLiteral("\U0001F52C Papers");
    case T::flashcards: return QStringLiteral("\U0001F0CF Flashcards");
    }
    return {};
}

QString exploreHeadingText(KnowledgeContentType type)
{
    const QString tab = exploreTabText(type);
    return tab.section(QLatin1Char(' '), 0, 0) + QStringLiteral("  ") + knowledgeTypeLabel(type);
}

namespace {

QFont exploreTabFont(bool chosen)
{
    return AppleTypography::role(chosen ? AppleTypography::semibold() : AppleTypography::medium(),
                                 AppFontSizes::body())
        .toFont();
}

} // namespace

ExploreTabBar::ExploreTabBar(QList<KnowledgeContentType> tabs, QWidget* parent)
    : QScrollArea(parent), _tabs(std::move(tabs)), _current(_tabs.isEmpty() ? KnowledgeContentType::all : _tabs.first())
{
    setObjectName(QStringLiteral("exploreTabBar"));
    setFrameShape(QFrame::NoFrame);
    // The tabs are the stops: the strip itself takes no focus and shows no ring.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* strip = new QWidget;
    strip->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(6);
    for (const KnowledgeContentType type : _tabs) {
        auto* button = new Pressable;
        const QString text = exploreTabText(type);
        const QFontMetrics metrics(exploreTabFont(true));
        button->setFixedSize(metrics.horizontalAdvance(text) + 28, metrics.height() + 14);
        button->setCursor(Qt::PointingHandCursor);
        button->setAccessibleName(text);
        // A paint-only pressable gets an empty content box: draw over the whole button.
        button->setPaint([this, type, text, button](QPainter& painter, const QRectF&, const AppInteractionState&) {
            const QRectF box(button->rect());
            const AppTokens& tokens = currentTokens();
            const bool chosen = type == _current;
            painter.setRenderHint(QPainter::Antialiasing);
            if (chosen) {
                QPainterPath pill;
                pill.addRoundedRect(box, box.height() / 2, box.height() / 2);
                painter.fillPath(pill, tokens.colors.mePrimary);
            }
            painter.setFont(exploreTabFont(chosen));
            painter.setPen(chosen ? tokens.color(ColorRole::OnAccent) : tokens.colors.secondaryLabel);
            painter.drawText(box, Qt::AlignCenter, text);
        });
        connect(button, &AppInteraction::tapped, this, [this, type] {
            if (type == _current)
                return;
            setCurrent(type);
            Q_EMIT tabPicked(type);
        });
        row->addWidget(button);
        _buttons.append(button);
    }
    row->addStretch(1);
    setWidget(strip);
    setFixedHeight(strip->sizeHint().height());

    // Tabs past an edge are reached by the chevrons over it and by the wheel.
    _leading = new FilterPillEdgeControl(true, this);
    _trailing = new FilterPillEdgeControl(false, this);
    _leading->button()->setTooltip(QStringLiteral("Scroll tabs left"));
    _trailing->button()->setTooltip(QStringLiteral("Scroll tabs right"));
    _leading->hide();
    _trailing->hide();
    connect(_leading->button(), &AppInteraction::tapped, this, [this] { page(-1); });
    connect(_trailing->button(), &AppInteraction::tapped, this, [this] { page(1); });
    QScrollBar* bar = horizontalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { placeEdges(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { placeEdges(); });
}

bool ExploreTabBar::canScrollBack() const
{
    const QScrollBar* bar = horizontalScrollBar();
    return bar->value() > bar->minimum();
}

bool ExploreTabBar::canScrollForward() const
{
    const QScrollBar* bar = horizontalScrollBar();
    return bar->value() < bar->maximum();
}

void ExploreTabBar::page(int direction)
{
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(bar->value() + direction * std::max(1, viewport()->width() * 4 / 5));
}

void ExploreTabBar::placeEdges()
{
    const int edge = std::min(FilterPillEdgeControl::kWidth, width() / 3);
    _leading->setGeometry(0, 0, edge, height());
    _trailing->setGeometry(width() - edge, 0, edge, height());
    _leading->setVisible(canScrollBack());
    _trailing->setVisible(canScrollForward());
    _leading->raise();
    _trailing->raise();
}

void ExploreTabBar::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    placeEdges();
}

void ExploreTabBar::wheelEvent(QWheelEvent* event)
{
    // A mouse wheel turns vertically; the strip only moves sideways.
    const QPoint delta = event->angleDelta();
    const int steps = delta.x() != 0 ? delta.x() : delta.y();
    if (steps == 0 || (steps > 0 && !canScrollBack()) || (steps < 0 && !canScrollForward())) {
        event->ignore();
        return;
    }
    QScrollBar* bar = horizontalScrollBar();
    bar->setValue(bar->value() - steps * bar->singleStep() / 40);
    event->accept();
}

void ExploreTabBar::setCurrent(KnowledgeContentType type)
{
    if (type == _current)
        return;
    _current = type;
    for (Pressable* button : std::as_const(_buttons))
        button->update();
    if (Pressable* chosen = tabButton(type))
        ensureWidgetVisible(chosen);
}

Pressable* ExploreTabBar::tabButton(KnowledgeContentType type) const
{
    const qsizetype at = _tabs.indexOf(type);
    return at >= 0 ? _buttons.at(at) : nullptr;
}

} // namespace tolvik
