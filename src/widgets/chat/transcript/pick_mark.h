#pragma once

#include <QWidget>

class QVariantAnimation;

namespace tolvik {

// A picked-or-not circle: filled with a check when picked, a ring when not.
// Changes fade over 120 ms. The two looks of pickers share it.
class PickCircle : public QWidget
{
public:
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    QSize sizeHint() const override { return {_diameter, _diameter}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    enum class Look
    {
        selection, // 22 points, accent blue, 14-point check
        pick,      // 20 points, theme primary, 12-point check
    };
    PickCircle(Look look, bool selected, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;

private:
    Look _look;
    int _diameter;
    bool _selected;
    double _progress; // 0 = not selected, 1 = selected
    QVariantAnimation* _animation;
};

// The selection circle of the share pickers' rows.
class SelectionCircle final : public PickCircle
{
public:
    explicit SelectionCircle(bool selected = false, QWidget* parent = nullptr);
};

// The check mark of plain chat pickers and the move panels.
class PickMark final : public PickCircle
{
    Q_OBJECT

public:
    explicit PickMark(bool picked = false, QWidget* parent = nullptr);
};

} // namespace tolvik
