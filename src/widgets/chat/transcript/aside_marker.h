#pragma once

#include <QWidget>

#include <functional>

namespace tolvik {

// The pill that marks a private note the assistant left the viewer; a click
// runs the action (usually opening the note).
class AsideMarker : public QWidget
{
    Q_OBJECT

public:
    static QString text() { return QStringLiteral("Your assistant left you a note · only you can see it"); }

    explicit AsideMarker(QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // The pill in row coordinates at a width.
    QRect pillRect(int width) const;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QRect textRect(int pillWidth) const;
};

} // namespace tolvik
