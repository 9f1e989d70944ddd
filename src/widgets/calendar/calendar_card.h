#pragma once

#include "models/calendar/availability.h"

#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppButton;

enum class CalendarCardLayout { week, day };

// What the card shows; it paints from these values and tells choices by signal.
struct CalendarCardInputs
{
    std::optional<Availability> availability;
    std::optional<Instant> chosenStart;
    bool pickEnabled = true;
    CalendarCardLayout layout = CalendarCardLayout::week;
    bool showBestTimes = true;
    bool canGoBack = false;
    bool loading = false;
    std::optional<QString> error;
    bool operator==(const CalendarCardInputs&) const = default;
};

// The availability card for finding a time: week paging, a "Best times" list and a plain grid of
// each day's slots; past slots and slots taken by the organizer cannot be picked.
class CalendarCard : public QWidget
{
    Q_OBJECT

public:
    explicit CalendarCard(QWidget* parent = nullptr);

    void setInputs(CalendarCardInputs inputs);
    const CalendarCardInputs& inputs() const { return _inputs; }
    // The buttons of the pickable slots shown, in order (best times first).
    QList<AppButton*> slotButtons() const;

Q_SIGNALS:
    void picked(const AvailabilitySlot& slot);
    void previousWeek();
    void nextWeek();
    void retry();

private:
    void rebuild();
    void addSlot(QLayout* layout, const AvailabilitySlot& slot, const QString& label);

    CalendarCardInputs _inputs;
    QVBoxLayout* _column;
    QWidget* _body = nullptr;
    bool _built = false;
};

} // namespace tolvik
