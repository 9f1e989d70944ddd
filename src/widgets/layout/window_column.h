#pragma once

#include <QWidget>

#include <optional>

namespace tolvik {

// A column of the main window that declares its left edge in window
// coordinates, so rows inside it can estimate their corner clearance before
// they are laid out.
class WindowColumn : public QWidget
{
    Q_OBJECT

public:
    explicit WindowColumn(double left = 0, QWidget* parent = nullptr);

    double left() const { return _left; }
    void setLeft(double left);

    // The declared left edge of the column enclosing `widget`, or none.
    static std::optional<double> leftOf(const QWidget* widget);

Q_SIGNALS:
    void leftChanged(double left);

private:
    double _left;
};

} // namespace tolvik
