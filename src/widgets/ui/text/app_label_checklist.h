#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

enum class ChecklistRowState { done, current, pending };

// One line of a progress checklist: a 12 x 12 mark, an 8-point gap and the
// caption-style label, 6 points below the row.
class ChecklistRow : public QWidget
{
public:
    ChecklistRow(const QString& label, ChecklistRowState state, QWidget* parent = nullptr);

    ChecklistRowState rowState() const { return _state; }
    QWidget* mark() const { return _mark; }
    QColor labelColor() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _label;
    ChecklistRowState _state;
    QWidget* _mark;
};

// The product logo in a rounded square that takes exactly its own size.
class BrandMark : public QWidget
{
public:
    // Without a radius, the pack's component radius.
    explicit BrandMark(int size, std::optional<double> radius = std::nullopt, QWidget* parent = nullptr);
    double radius() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<double> _radius;
};

} // namespace tolvik
