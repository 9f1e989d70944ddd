#pragma once

#include <QWidget>

namespace tolvik {

// Our own close, minimise and maximise buttons for the frameless main window,
// in the 76-point corner the headers keep clear. Hidden in full screen.
class WindowButtons : public QWidget
{
public:
    explicit WindowButtons(QWidget* parent = nullptr);

    // Index 0 close, 1 minimise, 2 maximise or restore.
    QRect buttonRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int _hovered = -1;
};

} // namespace tolvik
