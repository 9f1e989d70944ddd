#include "widgets/dashboard/needs_you_feed.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tolvik {

namespace {

// A wheel notch stands for this much pull.
constexpr double kFeedNotchPixels = 40;
// How far a drag or a touchpad's pixels go before a page turns.
constexpr int kFeedTurnPixels = 80;
// A press that moves less than this is a tap.
constexpr int kFeedTapSlop = 8;

// The wheel's vertical pull in pixels: positive towards the start (content moves down).
double feedWheelPixels(const QWheelEvent* wheel)
{
    if (!wheel->pixelDelta().isNull())
        return wheel->pixelDelta().y();
    return wheel->angleDelta().y() / 120.0 * kFeedNotchPixels;
}

} // namespace

// ---- overscroll ----

OverscrollMeter::OverscrollMeter(QScrollArea* scroll, double threshold, QObject* parent)
    : QObject(parent), _scroll(scroll), _threshold(threshold)
{
    scroll->viewport()->installEventFilter(this);
}

void OverscrollMeter::add(double amount)
{
    if ((amount > 0) != (_sum > 0) && _sum != 0)
        _sum = 0; // a pull the other way starts again
    _sum += amount;
    if (_sum > _threshold) {
        _sum = 0;
        Q_EMIT pulledPastEnd();
    } else if (_sum < -_threshold) {
        _sum = 0;
        Q_EMIT pulledPastStart();
    }
}

bool OverscrollMeter::eventFilter(QObject* watched, QEvent* event)
{
    // Only a pull reads the scroll bar: the viewport's last events come while its area is being
    // destroyed, its bars already gone.
    const QEvent::Type type = event->type();
    const bool pull = type == QEvent::Wheel || type == QEvent::MouseButtonPress || type == QEvent::MouseMove
        || type == QEvent::MouseButtonRelease;
    if (!pull || _scroll.isNull())
        return QObject::eventFilter(watched, event);
    const QScrollBar* bar = _scroll->verticalScrollBar();
    const bool atStart = bar->value() <= bar->minimum();
    const bool atEnd = bar->value() >= bar->maximum();
    switch (type) {
    case QEvent::Wheel: {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->phase() == Qt::ScrollMomentum)
            break; // momentum alone never pulls
        if (wheel->phase() == Qt::ScrollBegin || wheel->phase() == Qt::ScrollEnd) {
            reset();
            break;
        }
        const double pull = feedWheelPixels(wheel);
        if (pull > 0 && atStart)
            add(-pull);
        else if (pull < 0 && atEnd)
            add(-pull);
        else
            reset(); // it scrolls: a new pull starts at the next end
        break;
    }
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            reset();
            _dragging = true;
            _lastY = static_cast<QMouseEvent*>(event)->globalPosition().y();
        }
        break;
    case QEvent::MouseMove:
        if (_dragging) {
            const double y = static_cast<QMouseEvent*>(event)->globalPosition().y();
            const double pull = y - _lastY;
            _lastY = y;
            if ((pull > 0 && atStart) || (pull < 0 && atEnd))
                add(-pull);
        }
        break;
    case QEvent::MouseButtonRelease:
        _dragging = false;
        reset();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// ---- pager ----

NeedsYouFeed::NeedsYouFeed(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("needs-you-feed"));
    setFocusPolicy(Qt::StrongFocus);
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setWidgetResizable(false);
    _scroll->setFocusPolicy(Qt::NoFocus);
    _pages = new QWidget;
    _pages->setObjectName(QStringLiteral("needs-you-feed-pages"));
    _scroll->setWidget(_pages);
    _scroll->viewport()->installEventFilter(this);
    _animation = new QVariantAnimation(this);
    _animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { _scroll->verticalScrollBar()->setValue(value.toInt()); });
}

NeedsYouFeed::~NeedsYouFeed() = default;

QWidget* NeedsYouFeed::cardAt(int page) const
{
    return page >= 0 && page < _cards.size() ? _cards[page] : nullptr;
}

int NeedsYouFeed::madeCardCount() const
{
    return int(std::count_if(_cards.cbegin(), _cards.cend(), [](const QWidget* card) { return card != nullptr; }));
}

QString NeedsYouFeed::positionOf(qsizetype index) const
{
    return QString::number(index + 1) + QStringLiteral(" of ") + QString::number(_items.size());
}

void NeedsYouFeed::setItems(const QList<AttentionItem>& items, CardMaker makeCard)
{
    QHash<QString, qsizetype> before;
    before.reserve(_items.size());
    for (qsizetype i = 0; i < _items.size(); ++i)
        before.insert(_items[i].id, i);
    QList<QWidget*> cards(items.size(), nullptr);
    QStringList positions(items.size());
    const QList<AttentionItem> old = std::exchange(_items, items);
    _makeCard = std::move(makeCard);
    // A card is kept while its item and its place are; the rest go and are made again in reach.
    for (qsizetype i = 0; i < items.size(); ++i) {
        const qsizetype at = before.value(items[i].id, -1);
        if (at < 0 || !_cards[at] || _positions[at] != positionOf(i) || !(old[at] == items[i]))
            continue;
        cards[i] = std::exchange(_cards[at], nullptr);
        positions[i] = _positions[at];
    }
    for (QWidget* card : std::as_const(_cards)) {
        if (card) {
            card->hide();
            card->deleteLater();
        }
    }
    _cards = cards;
    _positions = positions;
    _page = std::clamp(_page, 0, pageCount() - 1);
    reachCards();
    relayout();
    _scroll->verticalScrollBar()->setValue(_page * _scroll->viewport()->height());
    settled();
}

void NeedsYouFeed::reachCards()
{
    for (qsizetype i = 0; i < _cards.size(); ++i) {
        const bool inReach = std::abs(int(i) - _page) <= kCardReach;
        if (!inReach && _cards[i]) {
            _cards[i]->hide();
            _cards[i]->deleteLater();
            _cards[i] = nullptr;
        } else if (inReach && !_cards[i] && _makeCard) {
            QWidget* card = _makeCard(_items[i], positionOf(i));
            card->setParent(_pages);
            card->installEventFilter(this);
            const QSize page = _scroll->viewport()->size();
            card->setGeometry(0, int(i) * page.height(), page.width(), page.height());
            card->show();
            _cards[i] = card;
            _positions[i] = positionOf(i);
        }
    }
}

void NeedsYouFeed::setTail(QWidget* tail, QScrollArea* tailScroll)
{
    if (_tail)
        _tail->deleteLater();
    delete _tailMeter;
    _tailMeter = nullptr;
    _tail = tail;
    _tailScroll = tailScroll;
    if (tail) {
        tail->setParent(_pages);
        tail->installEventFilter(this);
        tail->show();
    }
    if (tailScroll) {
        // Pulled down past its top by hand, the last page gives way to the last card.
        _tailMeter = new OverscrollMeter(tailScroll, 30, this);
        connect(_tailMeter, &OverscrollMeter::pulledPastStart, this, [this] {
            if (!_items.isEmpty() && _page == int(_items.size()))
                setCurrentPage(int(_items.size()) - 1);
        });
    }
    relayout();
}

void NeedsYouFeed::setCurrentPage(int page, bool animate)
{
    page = std::clamp(page, 0, pageCount() - 1);
    const int target = page * _scroll->viewport()->height();
    const bool changed = page != _page;
    _page = page;
    if (changed)
        reachCards();
    _animation->stop();
    // Nothing animates unseen.
    if (animate && isVisible()) {
        _animation->setDuration(kBackToLastCardMs);
        _animation->setStartValue(_scroll->verticalScrollBar()->value());
        _animation->setEndValue(target);
        _animation->start();
    } else {
        _scroll->verticalScrollBar()->setValue(target);
    }
    if (changed)
        settled();
}

void NeedsYouFeed::step(int delta)
{
    setCurrentPage(_page + delta);
}

void NeedsYouFeed::settled()
{
    if (_page >= int(_items.size()) - 3)
        Q_EMIT nearEnd();
}

void NeedsYouFeed::relayout()
{
    const QSize page = _scroll->viewport()->size();
    for (qsizetype i = 0; i < _cards.size(); ++i) {
        if (_cards[i])
            _cards[i]->setGeometry(0, int(i) * page.height(), page.width(), page.height());
    }
    int y = int(_cards.size()) * page.height();
    if (_tail) {
        _tail->setGeometry(0, y, page.width(), page.height());
        y += page.height();
    }
    _pages->resize(page.width(), std::max(y, page.height()));
}

void NeedsYouFeed::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _scroll->setGeometry(rect());
    relayout();
    _animation->stop();
    _scroll->verticalScrollBar()->setValue(_page * _scroll->viewport()->height());
}

void NeedsYouFeed::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_PageDown) {
        step(1);
        return;
    }
    if (event->key() == Qt::Key_PageUp) {
        step(-1);
        return;
    }
    QWidget::keyPressEvent(event);
}

bool NeedsYouFeed::eventFilter(QObject* watched, QEvent* event)
{
    // On the last page its own scroll view takes wheel and drag (an unused one comes up here
    // too), and its meter tells the pull back.
    const bool onTail = _tail && (_page == int(_items.size()) || watched == _tail.data() ||
                                  _tail->isAncestorOf(qobject_cast<QWidget*>(watched)));
    switch (event->type()) {
    case QEvent::Wheel: {
        if (onTail)
            return watched == _scroll->viewport(); // the pager itself never scrolls by wheel
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->phase() == Qt::ScrollMomentum)
            return true; // momentum alone never turns a page
        _wheel += feedWheelPixels(wheel);
        const double turn = wheel->pixelDelta().isNull() ? kFeedNotchPixels : kFeedTurnPixels;
        if (std::abs(_wheel) >= turn) {
            step(_wheel > 0 ? -1 : 1);
            _wheel = 0;
        }
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (onTail || mouse->button() != Qt::LeftButton)
            break;
        _dragging = false;
        _pressed = true;
        _dragStartY = mouse->globalPosition().y();
        _dragStartValue = _scroll->verticalScrollBar()->value();
        _animation->stop();
        setFocus(Qt::MouseFocusReason);
        // The card's own press still comes, so a tap opens it.
        break;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (onTail || !_pressed || !(mouse->buttons() & Qt::LeftButton))
            break;
        const double moved = mouse->globalPosition().y() - _dragStartY;
        if (!_dragging && std::abs(moved) < kFeedTapSlop)
            break;
        _dragging = true;
        _scroll->verticalScrollBar()->setValue(_dragStartValue - int(moved));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const bool pressed = std::exchange(_pressed, false);
        if (onTail || !pressed || !_dragging)
            break;
        _dragging = false;
        const double moved = static_cast<QMouseEvent*>(event)->globalPosition().y() - _dragStartY;
        if (moved <= -kFeedTurnPixels)
            step(1);
        else if (moved >= kFeedTurnPixels)
            step(-1);
        else
            setCurrentPage(_page); // snaps back
        return true; // a drag is not a tap
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tolvik
