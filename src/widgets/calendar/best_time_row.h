#pragma once

#include "models/calendar/availability.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QString>

namespace tolvik {

// One tappable best time: its day, its time range and a short note (who is busy). Disabled
// without a tap action.
class BestTimeRow final : public AppInteraction
{
    Q_OBJECT

public:
    BestTimeRow(AvailabilitySlot slot, QString note, bool selected, bool tappable, bool compact = false,
                QWidget* parent = nullptr);

    const AvailabilitySlot& slot() const { return _slot; }
    const QString& note() const { return _note; }
    bool selected() const { return _selected; }
    // Day, ", ", time range, ", " and the note.
    QString announcement() const;

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return 1.0; }

private:
    AvailabilitySlot _slot;
    QString _note;
    bool _selected;
    bool _compact;
    QString _day;
    QString _range;
};

} // namespace tolvik
