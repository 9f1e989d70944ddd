#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

#include <optional>

class QMouseEvent;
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
    QSize sizeHint() const override;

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
};

} // namespace tolvik
