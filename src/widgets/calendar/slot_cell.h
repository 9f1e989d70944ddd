#pragma once

#include "models/calendar/availability.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QColor>
#include <QString>

#include <optional>

namespace tolvik {

struct AppTokens;

// How a slot of the availability card looks: fill, the ink of its texts, its border and whether
// the border is a dashed outline.
struct CalendarSlotPaint
{
    QColor fill;
    QColor ink;
    QColor border;
    bool dashed = false;

    // Selected wins; then disabled (or no state); then the state's own look.
    static CalendarSlotPaint of(const AppTokens& tokens, std::optional<SlotState> state, bool selected, bool disabled);
    bool operator==(const CalendarSlotPaint&) const = default;
};

// Strokes the rounded rectangle of `box` inset by half the width in 3-point dashes, 2-point gaps.
void paintDashedRoundedRect(QPainter& painter, const QRectF& box, const QColor& color, double width, double radius);

// One cell of the card's week grid or day list: a box in its paint, one centred line and an
// optional second line. Only cells given a tap take one; the others keep the plain cursor.
class SlotCell final : public AppInteraction
{
    Q_OBJECT

public:
    explicit SlotCell(QWidget* parent = nullptr);

    void setCell(CalendarSlotPaint paint, QString text, QString secondLine, int height, std::optional<double> radius,
                 bool tappable);
    // Shown after a rest only by cells without a second line.
    void setTip(const QString& tip);
    void setSlot(std::optional<AvailabilitySlot> slot) { _slot = std::move(slot); }

    const CalendarSlotPaint& paint() const { return _paint; }
    const QString& text() const { return _text; }
    const QString& secondLine() const { return _second; }
    const QString& tip() const { return _tip; }
    const std::optional<AvailabilitySlot>& slot() const { return _slot; }

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return 1.0; }
    std::optional<Qt::CursorShape> disabledCursor() const override { return Qt::ArrowCursor; }

private:
    CalendarSlotPaint _paint;
    QString _text;
    QString _second;
    QString _tip;
    int _height = 24;
    std::optional<double> _radius;
    std::optional<AvailabilitySlot> _slot;
};

} // namespace tolvik
