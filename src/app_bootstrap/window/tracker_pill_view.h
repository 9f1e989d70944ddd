#pragma once

#include "models/time_tracking/tracker_pill_state.h"
#include "models/time_tracking/tracker_view.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <optional>

class QTimer;

namespace tolvik {

class AppButton;

// The pill's bar: the state dot, the label and the clock counted from `since` (it ticks once a
// second while shown), and a "Minimise" button. A click tells `tapped`, a drag `dragStarted`.
class TrackerPillView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 280;
    static constexpr int kHeight = 40;

    explicit TrackerPillView(QWidget* parent = nullptr);

    void setPillState(std::optional<TrackerPillState> state);
    void setTheme(const TrackerTheme& theme);
    void setNow(Instant now); // the clock's reading (tests); the ticker sets it otherwise
    const std::optional<TrackerPillState>& pillState() const { return _state; }
    const TrackerTheme& theme() const { return _theme; }

    // The dot's colour, none when no dot is drawn.
    std::optional<QColor> dotColor() const;
    QString labelText() const;
    // "1:05:09" from since to now; empty without a clock.
    QString clockText() const;
    AppButton* minimiseButton() const { return _minimise; }
    // The ticker's step (also for tests): reads the clock and paints the clock's digits again
    // only when they changed and the pill can be seen.
    void tick();

Q_SIGNALS:
    void tapped();
    void dragStarted();
    void minimiseRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleTick();
    QRect clockRect() const;

    std::optional<TrackerPillState> _state;
    TrackerTheme _theme;
    Instant _now;
    QTimer* _ticker = nullptr;
    AppButton* _minimise = nullptr;
    std::optional<QPoint> _pressAt;
    bool _dragging = false;
    bool _frozen = false;
};

} // namespace tolvik
