#pragma once

#include <QWidget>

#include <functional>

namespace tolvik {

// The pill that marks a private note the assistant left the viewer; a click
// runs the action (usually opening the note).
class AsideMarker : public QWidget
{
public:
    static QString text() { return QStringLiteral("Your assistant left you a note · only you can see it"); }

    explicit AsideMarker(std::function<void()> onTap, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // The pill in row coordinates at a width.
    QRect pillRect(int width) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QRect textRect(int pillWidth) const;

    std::function<void()> _onTap;
};

} // namespace tolvik
