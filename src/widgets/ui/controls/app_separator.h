#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace tolvik {

// A 1-point line across the full width (horizontal) or height (vertical), in
// the pack's separator colour unless given one.
class AppSeparator : public QWidget
{
public:
    explicit AppSeparator(Qt::Orientation axis = Qt::Horizontal, std::optional<QColor> color = std::nullopt,
                          QWidget* parent = nullptr);
    QColor effectiveColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> _color;
};

// The line under a section: 1 high, full width, ink 8.
class AppSectionDivider : public QWidget
{
public:
    explicit AppSectionDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The drop-down caret: the downward chevron at 12 in ink 20.
class AppDropdownCaret : public QWidget
{
public:
    explicit AppDropdownCaret(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvik
