#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

#include <optional>

class QMouseEvent;
class QPropertyAnimation;
class QPaintEvent;
class QResizeEvent;

namespace tolvik {

class AppButton;

// What the minimised call shows.
struct CallPillShown
{
    QString chatName;
    QString duration = QStringLiteral("00:00");
    std::optional<int> participantCount;
    bool video = false;

    bool operator==(const CallPillShown&) const = default;
};

// The minimised call: a small pill with the call's name and clock; a tap on it asks to restore
// the call, its end button to end it. It can be dragged within its parent: a press that moves
// more than a few points is a drag (told by moved, with the new top-left), not a tap.
class CallPagePill : public QWidget
{
    Q_OBJECT

public:
    explicit CallPagePill(QWidget* parent = nullptr);
    ~CallPagePill() override;

    void setShown(CallPillShown shown);
    const CallPillShown& shown() const { return _shown; }
    AppButton* endButton() const { return _end; }
    // As wide as its title and facts need, 220 to 360 points.
    QSize sizeHint() const override;

    // Takes `target` (a new shape or resting place): glides there over 200 ms while on show, at once
    // while unseen or dragged.
    void placeAt(const QRect& target);
    bool gliding() const;
    bool dragging() const { return _dragging; }

Q_SIGNALS:
    void tapped();
    void endRequested();
    void moved(QPoint topLeft);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CallPillShown _shown;
    AppButton* _end;
    std::optional<QPoint> _pressAt; // in the parent's coordinates
    QPoint _startTopLeft;
    bool _dragging = false;
    QPropertyAnimation* _glide;
};

} // namespace tolvik
