#pragma once

#include <QMargins>
#include <QWidget>

#include <optional>

namespace tolvik {

// The background of menus, toasts and alert banners: the pack's popover colour
// (60 % with glass), a thin ink-10 border, corners of 1.4 x the input radius
// unless given, the child inside `inset`. Opaque while a native view shows.
class MenuSurface : public QWidget
{
public:
    MenuSurface(QWidget* child, std::optional<double> borderRadius = std::nullopt, QMargins inset = {},
                QWidget* parent = nullptr);

    // Glass is off for the "game_of_life" pack.
    static bool glassOn();
    double radius() const;
    QColor fillColor() const;
    QWidget* child() const { return _child; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* _child;
    std::optional<double> _radius;
};

} // namespace tolvik
