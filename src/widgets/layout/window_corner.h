#pragma once

#include "core/layout/window_corner_math.h"

#include <QPointer>
#include <QWidget>

namespace tolvik {

class WindowManager;

// The process-wide room the window buttons take: 76 in a normal window, 0 in
// full screen (and 0 before tracking starts).
class WindowCornerWidth final : public QObject
{
    Q_OBJECT

public:
    static WindowCornerWidth& instance();
    double value() const { return _value; }
    void setValue(double value);
    void resetForTesting();

Q_SIGNALS:
    void changed(double value);

private:
    double _value = 0;
};

// Sets the corner width to 76 and keeps it in step with `manager`'s full
// screen: entering sets 0, leaving 76.
void trackWindowCorner(WindowManager& manager);

// Wraps one header row: indents it when it starts under the window buttons at
// the top edge, and makes the empty parts of a top-edge row the window's drag
// region (drag moves the window, double-click maximises or restores). Until
// the first estimate or measurement, and only while the window has buttons,
// the row is laid out but not shown, so the header does not jump.
class WindowCornerClearance : public QWidget
{
public:
    explicit WindowCornerClearance(QWidget* row, double columnInset = 0, QWidget* parent = nullptr);
    ~WindowCornerClearance() override;

    QWidget* row() const { return _row; }
    double clearance() const { return _state.clearance; }
    bool atWindowTop() const { return _state.atWindowTop; }
    bool measured() const { return _measured; }

    // Measures now (normally after each layout or move).
    void measure();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void estimate();
    void apply(CornerClearance next);
    void placeRow();
    void scheduleMeasure();
    void watchAncestors();

    QPointer<QWidget> _row;
    double _columnInset;
    CornerClearance _state;
    bool _measured = false;
    bool _measurePending = false;
};

} // namespace tolvik
