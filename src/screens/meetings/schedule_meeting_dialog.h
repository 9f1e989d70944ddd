#pragma once

#include "core/meetings/schedule_meeting_logic.h"
#include "providers/chat/rooms/room_side_items.h"
#include "providers/teams/workspace_people_search.h"
#include "utils/time/clock.h"
#include "widgets/common/snack_notice.h"

#include <qcoro/qcorotask.h>

#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QSet>
#include <QTime>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class MeetingRoomPicker;
class ScheduleDialogUpcoming;
class SettingsSwitchRow;
class StateContainer;
class ThemedLabel;

// Schedules a meeting of our own calls for later: the room (fixed, or picked with "New meeting
// room"), title, date and time, description, the room's guests, and people and addresses to
// invite. Saving hands the meeting to the meetings state and closes at once.
class ScheduleMeetingDialog : public QWidget
{
    Q_OBJECT

public:
    using DateTimePicker = std::function<QCoro::Task<std::optional<QDateTime>>(QWidget* context, QDateTime start)>;

    ScheduleMeetingDialog(StateContainer& state, ScheduleDialogRequest request, QWidget* parent = nullptr);
    ~ScheduleMeetingDialog() override;

    void setNotice(NoticeSink notice) { _notice = std::move(notice); }
    void setPeopleSearch(PeopleSearchPort search) { _searchPort = std::move(search); }
    void setDateTimePicker(DateTimePicker picker) { _picker = std::move(picker); }
    // The height the panel offers the body (tests; otherwise the body's own height).
    void setOfferedHeight(std::optional<double> height);

    QLineEdit* titleField() const { return _title; }
    QPlainTextEdit* descriptionField() const { return _description; }
    QLineEdit* inviteField() const { return _invite; }
    MeetingRoomPicker* roomPicker() const { return _roomPicker; }
    SettingsSwitchRow* guestsRow() const { return _guests; }
    AppButton* dateButton() const { return _date; }
    AppButton* saveButton() const { return _save; }
    ScheduleDialogUpcoming* upcoming() const { return _upcoming; }
    QString fixedRoomLine() const;
    const std::optional<QString>& chosenRoomId() const { return _roomId; }
    bool includeGuests() const { return _includeGuests; }
    std::optional<QDateTime> scheduledAt() const;
    const QList<InvitePerson>& chosenPeople() const { return _people; }
    const QStringList& invitedEmails() const { return _emails; }
    const QList<InviteSuggestion>& suggestions() const { return _suggestions; }
    QString groupHeader() const { return _groupHeader; }
    bool suggestionsShown() const;
    int suggestionListHeight() const;
    WorkspacePeopleSearch& peopleSearch() const { return *_search; }

    void chooseRoom(const std::optional<QString>& roomId);
    void setIncludeGuests(bool on);
    void setDateTime(const QDateTime& local);
    [[nodiscard]] QCoro::Task<void> pickDateTime();
    void addPerson(const InvitePerson& person);
    void addEmail(const QString& text);
    void removePerson(const QString& userId);
    void removeEmail(const QString& address);
    // False when nothing was handed over (no time, or a time not ahead).
    bool schedule();
    void leave();

Q_SIGNALS:
    // The dialog is done: true when a meeting was handed over.
    void finished(bool scheduled);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void renderRoomLine();
    void renderInvitees();
    void renderSuggestions();
    void resolveInvite();
    std::optional<ChatRoom> chosenRoom() const;
    QString roomNameFor(const std::optional<QString>& roomId) const;
    bool roomHasGuestsNow() const;
    bool viewerIsGuestNow() const;
    void notice(const QString& text, int ms);

    StateContainer& _state;
    ScheduleDialogRequest _request;
    NoticeSink _notice;
    PeopleSearchPort _searchPort;
    DateTimePicker _picker;
    std::unique_ptr<WorkspacePeopleSearch> _search;
    std::optional<QString> _roomId;
    QDate _day;
    QTime _time;
    bool _titleEdited = false;
    bool _includeGuests = false;
    bool _focused = false;
    bool _closed = false;
    QSet<QString> _watched; // rooms and teams listened to
    QList<InvitePerson> _people;
    QStringList _emails;
    QList<InviteSuggestion> _suggestions;
    QString _groupHeader;
    std::optional<double> _offered;
    TimerHandle _blurTimer;
    QScrollArea* _scroll;
    QVBoxLayout* _form;
    ScheduleDialogUpcoming* _upcoming;
    MeetingRoomPicker* _roomPicker = nullptr;
    QWidget* _fixedRoom = nullptr;
    ThemedLabel* _fixedLine = nullptr;
    SettingsSwitchRow* _guests;
    QLineEdit* _title;
    AppButton* _date;
    QPlainTextEdit* _description;
    QWidget* _invitees;
    QVBoxLayout* _inviteesHome;
    QLineEdit* _invite;
    QWidget* _suggestionBox;
    QVBoxLayout* _suggestionRows;
    AppButton* _save;
};

// Opens the dialog as an adaptive panel; true when a meeting was handed over.
[[nodiscard]] QCoro::Task<std::optional<bool>> showScheduleMeetingDialog(QWidget* context, StateContainer& state,
                                                                         ScheduleDialogRequest request);

} // namespace tolvik
