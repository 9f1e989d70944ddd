#pragma once

#include <QList>
#include <QSize>
#include <QWidget>

namespace tolvik {

// Children left to right at their size hints, wrapping at the width, `gap`
// points apart both ways. A child is never wider than the row.
class WrapRow : public QWidget
{
public:
    explicit WrapRow(int gap, QWidget* parent = nullptr);

    // The row takes it over and shows it, unless it was hidden on purpose.
    void add(QWidget* child);
    // Places the children again after one of them changed its size hint.
    void relayout();
    // Asks for the width it is given (`fallback` before it has one) and lets
    // the parent layout give it the height its lines need at that width.
    void fillWidth(int fallback);
    // Asks at least for the height its lines need at its width (`fallback`
    // before it has one), so a layout never cuts its last line.
    void holdWrappedHeight(int fallback);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int place(int width, bool apply) const;

    int _gap;
    int _fillFallback = 0; // 0: one line of all the children
    int _holdFallback = 0; // 0: no minimum of its own
    QList<QWidget*> _children;
};

// A wrap row keeps every child it was given, so a new set of children goes into a new row, put
// in `old`'s place in its parent's layout; `old` (whose child may be sending the tap that asked
// for this) goes at the end of the turn.
WrapRow* freshWrapRow(WrapRow* old, int gap);

} // namespace tolvik
