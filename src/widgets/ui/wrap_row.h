#pragma once

#include <QList>
#include <QSize>
#include <QWidget>

namespace tolvik {

// Children left to right at their size hints, wrapping at the width, `gap`
// points apart both ways.
class WrapRow : public QWidget
{
public:
    explicit WrapRow(int gap, QWidget* parent = nullptr);

    // The row takes it over.
    void add(QWidget* child);
    // Places the children again after one of them changed its size hint.
    void relayout();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int place(int width, bool apply) const;

    int _gap;
    QList<QWidget*> _children;
};

} // namespace tolvik
