#pragma once

#include <QWidget>

namespace tolvik {

enum class ColumnEdge { none, left, right };

// The panel surface on desktop widths, the detail surface below.
QColor columnSurfaceColor(double windowWidth);

// The background of a column and, on desktop widths only, the border that
// separates it from its neighbour, drawn over the child.
class ColumnSurface : public QWidget
{
public:
    ColumnSurface(QWidget* child, ColumnEdge edge, QWidget* parent = nullptr);

    ColumnEdge edge() const { return _edge; }
    bool drawsBorder() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class BorderLine;
    ColumnEdge _edge;
    BorderLine* _border;
};

} // namespace tolvik
