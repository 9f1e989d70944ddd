#pragma once

#include "widgets/ui/motion/app_transition.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QWidget>

namespace tolvik {

// Lays a header (search field, lens row, chip row) over the top of a
// scrolling list. The header slides away while the list scrolls down past 24
// points and comes back on any scroll up, at the top, when the list can no
// longer scroll, or when keyboard focus enters it. Headers stack: one inside
// the content of another sits under it and both slide together.
//
// The content keeps its own top padding at insetOf(row) so its first row
// starts under the header; the inset does not change while the header slides.
class ScrollHidingHeader : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSlideMs = 220;
    static constexpr double kRevealWithin = 24;

    // `header` may be null: then the view only passes the outer inset on.
    // Both widgets are taken over.
    ScrollHidingHeader(QWidget* header, QWidget* content, QWidget* parent = nullptr);
    ~ScrollHidingHeader() override;

    // The total height of the scroll-hiding headers above `widget`; 0 when none.
    static double insetOf(const QWidget* widget);

    QWidget* header() const { return _header; }
    QWidget* content() const { return _content; }
    // The inset above this view's own header (from the headers around it).
    double outerInset() const;
    // What the content is given: the outer inset plus this header's height.
    double contentInset() const;
    double headerHeight() const { return _headerHeight; }
    // 1 shown, 0 hidden; eased in between.
    double shown() const { return _shown; }
    double shownTarget() const { return _target; }
    bool focusWithin() const { return _focusWithin; }

    // The list whose vertical scrolling moves the header; by default the
    // nearest scroll area in the content. Horizontal scrolling never counts.
    void watchScrollArea(QAbstractScrollArea* area);
    QAbstractScrollArea* watchedScrollArea() const { return _area; }

    // What the list reports: a vertical move by `delta` (positive: further
    // down) to `pixels` from the extent's `minimum`.
    void scrollUpdated(double pixels, double minimum, double delta);
    // A pull past an end; negative past the top.
    void overscrolled(double overscroll);
    void metricsChanged(double pixels, double minimum, double maximum);

    QSize sizeHint() const override;

Q_SIGNALS:
    // The content's top padding changed.
    void insetChanged(double inset);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void setShown(bool shown);
    void placeHeader();
    void measureLater();
    void measure();
    void refreshInset();

    QWidget* _header = nullptr;  // the frame around the caller's header
    QWidget* _content = nullptr;
    QPointer<QAbstractScrollArea> _area;
    double _lastScrollValue = 0;
    double _headerHeight = 0;
    double _lastInset = -1;
    double _shown = 1;
    double _target = 1;
    double _from = 1;
    bool _focusWithin = false;
    bool _measurePending = false;
    AppTransition _progress;
};

} // namespace tolvik
