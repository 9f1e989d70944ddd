#pragma once

#include <QWidget>

#include <functional>

namespace tolvik {

class SelectionCircle;

// A selection circle, 8 points of space, then any list item. Without an
// on-toggle the circle is hidden but keeps its place, so rows stay aligned.
class ChatSelectionRow : public QWidget
{
    Q_OBJECT

public:
    ChatSelectionRow(bool selected, std::function<void()> onToggle, QWidget* child, QWidget* parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const;
    SelectionCircle* circle() const { return _circle; }
    QWidget* circleArea() const { return _area; }
    QWidget* child() const { return _child; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> _onToggle;
    QWidget* _area;
    SelectionCircle* _circle;
    QWidget* _child;
};

} // namespace tolvik
