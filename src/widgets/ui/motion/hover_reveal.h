#pragma once

#include <QWidget>

#include <optional>

namespace tolvik {

class WindowResizeFollower;

// The hover flag of a row, placed on the row widget and read by the
// HoverReveal controls inside it. They are told only when the flag changes.
class HoverRevealScope
{
public:
    static void set(QWidget* row, bool hovered);
    // Keeps the row's flag in step with the pointer entering and leaving it.
    static void track(QWidget* row);
    // The flag of the nearest scope at or above the widget, if any.
    static std::optional<bool> of(const QWidget* widget);
};

// Shows its child only while the pointer is over the enclosing row on a
// desktop-wide window. Hidden, the child keeps its place and takes no clicks.
// Outside any scope, or on a narrow window, it is always shown. No fade.
class HoverReveal : public QWidget
{
    Q_OBJECT

public:
    explicit HoverReveal(QWidget* child, QWidget* parent = nullptr);
    ~HoverReveal() override;

    QWidget* child() const { return _child; }
    bool isRevealed() const { return _revealed; }
    // Re-reads the scope and the window width.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* _child;
    WindowResizeFollower* _windowFollower = nullptr;
    bool _revealed = true;
};

} // namespace tolvik
