#pragma once

#include "models/calendar/availability.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QVBoxLayout;

namespace tolvik {

class AvailabilityView;
class BestTimeRow;
class SlotCell;

enum class CalendarCardLayout { week, day };

// What the card shows; it paints from these values and tells choices by signal.
struct CalendarCardInputs
{
    std::optional<Availability> availability; // none until the first answer
    QSet<QString> removed;                    // people left out: their busy time is ignored
    QHash<QString, QString> knownNames;       // by person key, when the answer has no name
    std::optional<Instant> selectedStart;
    bool pickEnabled = true; // off: nothing can be picked
    CalendarCardLayout layout = CalendarCardLayout::week;
    bool showBestTimes = true;
    std::optional<QString> bestTimesCaption;
    bool canGoBack = true; // the arrows; one without an action is disabled
    bool canGoForward = true;
    bool refreshing = false; // an answer shows and a newer one is on its way
    std::optional<QString> error; // the last fetch failed (the text is not shown)
    bool operator==(const CalendarCardInputs&) const = default;
};

// One of the range header's two arrows: 32 points, a chevron, dimmed without an action.
class CalendarArrowButton final : public AppInteraction
{
    Q_OBJECT

public:
    CalendarArrowButton(bool back, QWidget* parent = nullptr);

protected:
    QSize contentSize() const override { return QSize(32, 32); }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return isInteractive() ? 1.0 : 0.4; }

private:
    bool _back;
};

// A day of the day layout: weekday, day number and a dot in the success colour when the day has
// a time everyone is free.
class CalendarDayTab final : public AppInteraction
{
    Q_OBJECT

public:
    CalendarDayTab(QString weekday, int dayNumber, bool everyoneFree, bool selected, QWidget* parent = nullptr);
    bool selected() const { return _selected; }
    bool everyoneFree() const { return _free; }

protected:
    QSize contentSize() const override { return QSize(40, 64); }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return 1.0; }

private:
    QString _weekday;
    int _day;
    bool _free;
    bool _selected;
};

// The availability card for finding a time: a week grid of working-time cells, or day tabs with
// the chosen day's slots, after the best times; a legend, a note per person without a connected
// calendar, and a line while refreshing or after a failed refresh. It never fetches and never
// changes the selection itself; the only thing it keeps is the day the day layout shows.
class CalendarCard : public QWidget
{
    Q_OBJECT

public:
    explicit CalendarCard(QWidget* parent = nullptr);
    ~CalendarCard() override;

    void setInputs(CalendarCardInputs inputs);
    const CalendarCardInputs& inputs() const { return _inputs; }

    QList<SlotCell*> cells() const;
    QList<BestTimeRow*> bestTimeRows() const;
    QList<CalendarDayTab*> dayTabs() const;
    // What a tap picks a slot with, in order: the best times, then the slot cells.
    QList<AppInteraction*> slotPickers() const;
    // The texts of the notes, the range and the lines shown, in order.
    QStringList texts() const;
    const std::optional<QString>& pickedDay() const { return _pickedDay; }

    // Start times from the day's work start (or first slot), one slot step apart, while a step fits.
    static QList<Instant> workingStarts(const AvailabilityDay& day, int slotMinutes);
    // The tooltip and announcement text of a slot.
    static QString slotSummary(const AvailabilityView& view, const AvailabilitySlot& slot);
    // The second line of a day-layout cell.
    static QString phoneNote(const AvailabilityView& view, const AvailabilitySlot& slot);

Q_SIGNALS:
    void picked(const AvailabilitySlot& slot);
    void previousWeek();
    void nextWeek();
    void retry();

private:
    void rebuild();
    void buildPlaceholder(QVBoxLayout* column);
    void buildBestTimes(QVBoxLayout* column, const AvailabilityView& view);
    void buildRangeHeader(QBoxLayout* column, QWidget* parent, const QList<const AvailabilityDay*>& days);
    void buildWeekGrid(QVBoxLayout* column, const AvailabilityView& view, const QList<const AvailabilityDay*>& days);
    void buildDayPicker(QVBoxLayout* column, const AvailabilityView& view, const QList<const AvailabilityDay*>& days);
    void buildLegend(QVBoxLayout* column, bool unknown);
    QWidget* retryLink(QWidget* parent);
    const AvailabilityDay* dayFor(const AvailabilityView& view, const QList<const AvailabilityDay*>& days) const;

    CalendarCardInputs _inputs;
    QVBoxLayout* _column;
    QWidget* _body = nullptr;
    bool _built = false;
    std::optional<QString> _pickedDay;
};

} // namespace tolvik
