#pragma once

#include "models/dashboard/attention_item.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class QPropertyAnimation;
class QScrollArea;
class QVariantAnimation;

namespace tolvik {

// Adds up how far a scroll view is pulled past its ends by wheel or drag, the way a touch
// surface overscrolls: momentum alone never counts, and a pull in the other direction, a press or
// a release starts the sum again. Tells a pull of more than `threshold` past an end once.
class OverscrollMeter : public QObject
{
    Q_OBJECT

public:
    OverscrollMeter(QScrollArea* scroll, double threshold, QObject* parent = nullptr);

    double sum() const { return _sum; }
    void reset() { _sum = 0; }

Q_SIGNALS:
    void pulledPastEnd();
    void pulledPastStart();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void add(double amount);

    QPointer<QScrollArea> _scroll;
    double _threshold;
    double _sum = 0;
    bool _dragging = false;
    double _lastY = 0;
};

// The narrow window's pager: one card per open item, one per page, then the screen's last page.
// Pages turn by wheel, drag and PageUp/PageDown and snap; pulling the last page down past its top
// by hand goes back to the last card. Only the cards within kCardReach pages of the current one
// exist, so a list of hundreds of items makes a handful of cards.
class NeedsYouFeed : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kBackToLastCardMs = 300;
    static constexpr int kCardReach = 2;

    explicit NeedsYouFeed(QWidget* parent = nullptr);
    ~NeedsYouFeed() override;

    using CardMaker = std::function<QWidget*(const AttentionItem&, const QString&)>;
    // Cards whose item and position text are unchanged keep their widget; the others are made by
    // `makeCard` (item, position text such as "1 of 5") once their page comes within reach. The
    // current page stays (clamped).
    void setItems(const QList<AttentionItem>& items, CardMaker makeCard);
    // The last page, taken over; its scroll view (if any) is watched for the pull back.
    void setTail(QWidget* tail, QScrollArea* tailScroll = nullptr);

    int currentPage() const { return _page; }
    int pageCount() const { return int(_items.size()) + 1; }
    void setCurrentPage(int page, bool animate = true);
    // The card of that page, while it is within reach of the current one; else none.
    QWidget* cardAt(int page) const;
    int madeCardCount() const;
    QWidget* tail() const { return _tail; }
    QScrollArea* scrollArea() const { return _scroll; }

Q_SIGNALS:
    // The current page is within the last three cards: time to load more.
    void nearEnd();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    // Makes the cards within reach of the current page and lets the others go.
    void reachCards();
    QString positionOf(qsizetype index) const;
    void settled();
    void step(int delta);

    QScrollArea* _scroll = nullptr;
    QWidget* _pages = nullptr;
    QList<AttentionItem> _items;
    QList<QWidget*> _cards; // per item; none while out of reach
    QStringList _positions; // what each made card was made with
    CardMaker _makeCard;
    QPointer<QWidget> _tail;
    QPointer<QScrollArea> _tailScroll;
    OverscrollMeter* _tailMeter = nullptr;
    int _page = 0;
    double _wheel = 0;
    bool _dragging = false;
    bool _pressed = false; // the press was the pager's, not the last page's
    double _dragStartY = 0;
    int _dragStartValue = 0;
    QVariantAnimation* _animation = nullptr;
};

} // namespace tolvik
