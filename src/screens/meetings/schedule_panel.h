#pragma once

#include "providers/chat/rooms/room_side_items.h"
#include "providers/meetings/schedule_panel_notifier.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace tolvik {

class AddInviteeField;
class AppButton;
class AvailabilityNotifier;
class CalendarCard;
class DurationPills;
class StateContainer;
class ThemedLabel;
class WorkspacePeopleSearch;

enum class SchedulePanelPresentation { docked, sheet, side };

// Scheduling a meeting, or editing one: title, invitees, length, a slot from the availability
// card, and the main button with its booking line (Undo, Retry, Discard).
class SchedulePanel : public QWidget
{
    Q_OBJECT

public:
    SchedulePanel(StateContainer& state, SchedulePanelRequest request, SchedulePanelPresentation presentation,
                  std::function<void()> onBooked = {}, std::function<void()> onClose = {}, QWidget* parent = nullptr);
    ~SchedulePanel() override;

    SchedulePanelPresentation presentation() const { return _presentation; }
    // What Close does; a panel that moves between the dock and a sheet closes where it is.
    void setOnClose(std::function<void()> onClose) { _onClose = std::move(onClose); }
    SchedulePanelNotifier& holder() const { return *_holder; }
    QLineEdit* titleField() const { return _title; }
    AddInviteeField* addField() const { return _add; }
    CalendarCard* calendarCard() const { return _card; }
    DurationPills* durationPills() const { return _pills; }
    AppButton* mainButton() const { return _main; }
    // The booked box's title and the line under it; empty without a booking.
    QString bookedTitle() const;
    QString bookedLine() const;
    bool phoneBody() const { return _presentation == SchedulePanelPresentation::sheet; }
    // The availability line shown for the invitee of `key` (the organizer: the user's id).
    QString availabilityText(const QString& key) const;

    // Runs the add field's roster search (the active workspace's by default).
    void setPeopleSearch(std::function<void(WorkspacePeopleSearch&, const QString&)> search);

    // Opens the custom-length dialog; a whole number sets the length.
    [[nodiscard]] QCoro::Task<void> customDuration();

private:
    void render();
    void renderPeople();
    void renderFooter();
    QString postedLine() const;
    QString mainLabel() const;
    void watchAvailability();
    bool roomHasGuestsNow() const;

    StateContainer& _state;
    SchedulePanelPresentation _presentation;
    std::unique_ptr<SchedulePanelNotifier> _holder;
    std::function<void()> _onClose;
    QVBoxLayout* _column;
    QLineEdit* _title;
    QPlainTextEdit* _description = nullptr;
    QWidget* _people = nullptr;
    QVBoxLayout* _peopleHome;
    AddInviteeField* _add;
    std::unique_ptr<WorkspacePeopleSearch> _search;
    std::function<void(WorkspacePeopleSearch&, const QString&)> _searchPort;
    DurationPills* _pills;
    CalendarCard* _card;
    QWidget* _footer;
    ThemedLabel* _caption;
    QFrame* _box;
    ThemedLabel* _boxMark;
    ThemedLabel* _footerLine;
    ThemedLabel* _boxDetail;
    AppButton* _main;
    AppButton* _undo;
    AppButton* _retry;
    AppButton* _discard;
    QPointer<AvailabilityNotifier> _availability;
    QMetaObject::Connection _availabilityWatch;
};

// Opens the panel: a bottom sheet with the phone body below 768 points of window width, else the
// 420-point side sheet titled "Schedule meeting" or "Edit meeting". Completes when it closes.
[[nodiscard]] QCoro::Task<void> showSchedulePanel(QWidget* context, StateContainer& state, SchedulePanelRequest request,
                                                  std::function<void()> onBooked = {});

// The panel docked beside a room: Close clears `dockedSchedulePanelProvider`, or, once the panel
// moved over the room in a sheet, closes that sheet.
SchedulePanel* makeDockedSchedulePanel(StateContainer& state, SchedulePanelRequest request);

// Puts a built panel (a docked one whose window narrowed) into the 420-point side sheet over
// `context`, at every width, as it is: what was typed stays. Close and Escape close the sheet and
// the panel with it; taking the panel out first keeps it.
void coverWithSchedulePanel(QWidget* context, SchedulePanel* panel);

} // namespace tolvik
