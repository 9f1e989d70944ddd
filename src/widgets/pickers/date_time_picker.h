#pragma once

#include <qcoro/qcorotask.h>

#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QCalendarWidget;
class QScrollArea;
class QStackedLayout;

namespace tolvik {

class AppButton;
class DateTimeSlotList;
class DateTimePickerField;

// The moment with its minute brought down to a multiple of 15 and no seconds.
QDateTime pickerSlotOf(const QDateTime& moment);
// Minutes after midnight of that slot (0, 15, ... 1425).
int pickerSlotMinutes(const QDateTime& moment);
// Minutes after midnight of a typed time ("9", "930", "9:30", "14:45", "2:30 pm"),
// brought down to its 15-minute slot; none while it is no time of day.
std::optional<int> parseTypedPickerTime(const QString& typed);
// The calendar's range: one year before today to two years after, widened to
// take in the start's day.
std::pair<QDate, QDate> dateTimePickerRange(const QDate& today, const QDate& start);

// The toolkit's month calendar drawn in the kit's colours (a quiet header, plain weekends, the
// chosen day in the primary colour), again at each change of theme.
void styleKitCalendar(QCalendarWidget* calendar);

// Asks for a day and a 15-minute slot: a month calendar and a list of the
// 96 slots, side by side on wide windows, one at a time on narrow ones.
// "Done" reports the picked moment (local time, zero seconds); "Cancel"
// reports nothing.
class DateTimePickerPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSlotHeight = 40;
    static constexpr int kSlotCount = 96;
    static constexpr int kBodyHeight = 300;
    static constexpr int kDialogWidth = 520;

    DateTimePickerPanel(const QDateTime& initial, const QDate& firstDate, const QDate& lastDate,
                        QString title = QStringLiteral("When"), QWidget* parent = nullptr);
    ~DateTimePickerPanel() override;

    QString title() const { return _title; }
    QDate chosenDay() const { return _day; }
    int chosenMinutes() const { return _minutes; }
    QDateTime pickedMoment() const;
    bool showsTimes() const { return _showTimes; }
    bool wideForm() const;
    QDate firstDate() const { return _firstDate; }
    QDate lastDate() const { return _lastDate; }
    // The first scroll position of the time list.
    int initialScrollOffset() const { return _initialScroll; }
    QScrollArea* timeList() const { return _timeScroll; }
    AppButton* cancelButton() const { return _cancel; }
    AppButton* doneButton() const { return _done; }
    QCalendarWidget* calendar() const { return _calendar; }

    void chooseDay(const QDate& day);
    void chooseSlot(int index);
    void showCalendar();
    void showTimes();
    void done();
    void cancel();

    // Called once, with the moment on "Done" and nothing on "Cancel".
    void setOnFinished(std::function<void(std::optional<QDateTime>)> onFinished);

    QString dateText() const;
    QString timeText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyForm();
    void refreshFields();
    void finish(std::optional<QDateTime> result);

    QString _title;
    QDate _day;
    int _minutes = 0;
    QDate _firstDate;
    QDate _lastDate;
    bool _showTimes = false;
    int _initialScroll = 0;
    bool _scrolled = false;
    bool _finished = false;
    std::function<void(std::optional<QDateTime>)> _onFinished;
    DateTimePickerField* _dateField = nullptr;
    DateTimePickerField* _timeField = nullptr;
    QCalendarWidget* _calendar = nullptr;
    QScrollArea* _timeScroll = nullptr;
    DateTimeSlotList* _slots = nullptr;
    QWidget* _box = nullptr;
    AppButton* _cancel = nullptr;
    AppButton* _done = nullptr;
};

// Asks for a moment starting from `start` in an adaptive panel titled "When"
// (a dialog 520 wide, a sheet on narrow windows); nothing when cancelled or dismissed.
[[nodiscard]] QCoro::Task<std::optional<QDateTime>> showDateTimePicker(QWidget* context, QDateTime start);
// The same within the days from `first` to `last`.
[[nodiscard]] QCoro::Task<std::optional<QDateTime>> showDateTimePicker(QWidget* context, QDateTime start, QDate first,
                                                                       QDate last);

} // namespace tolvik
