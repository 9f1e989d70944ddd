#pragma once

#include <QWidget>

namespace tolvik {

// The fixed row at the top of a sidebar that holds its search field: 44 high,
// 12 in from each side, the child centred vertically.
class AppSidebarSearchRow : public QWidget
{
public:
    static constexpr int kHeight = 44;
    static constexpr int kInset = 12;

    // The row takes `child` over.
    explicit AppSidebarSearchRow(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return _child; }

private:
    QWidget* _child;
};

} // namespace tolvik
