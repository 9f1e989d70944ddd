#pragma once

#include "models/calls/call_history.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace tolvik {

// A call's length in the calendar's short form: whole minutes to the nearest ("3m"), or hours and
// two-digit minutes ("1h 05m").
QString calendarShortDuration(qint64 seconds);

// What one row of the section says of an entry.
struct CallWithPersonLine
{
    char32_t icon = 0;
    bool missed = false; // drawn in the danger colour
    QString title;
    QString detail;

    bool operator==(const CallWithPersonLine&) const = default;
};
CallWithPersonLine callWithPersonLine(const CallHistory& entry);

// The latest calls and meetings with one person: a spinner until given, then up to ten rows, each
// opening its room through `openRoom`. Values in; the host reads the history.
class CallsWithPersonSection : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kShown = 10;

    explicit CallsWithPersonSection(QString userId, std::function<void(const QString& roomId)> openRoom,
                                    QWidget* parent = nullptr);

    const QString& userId() const { return _userId; }
    // Keeps the first ten entries that involve the person, in the order given.
    void setEntries(const QList<CallHistory>& entries);
    void setFailed();
    // The state text shown ("Couldn't load calls.", "No calls or meetings yet."), or empty.
    QString stateText() const;
    const QList<CallHistory>& shown() const { return _shown; }
    QList<QWidget*> rows() const { return _rows; }

private:
    void clearBody();
    void showState(const QString& text);

    QString _userId;
    std::function<void(const QString&)> _openRoom;
    QVBoxLayout* _column = nullptr;
    QLabel* _state = nullptr;
    QList<CallHistory> _shown;
    QList<QWidget*> _rows;
};

} // namespace tolvik
