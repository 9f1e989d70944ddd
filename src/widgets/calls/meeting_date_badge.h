#pragma once

#include <QDate>
#include <QString>
#include <QWidget>

namespace tolvik {

// A meeting's day as a small calendar leaf: the month abbreviated and upper-cased over the day of
// the month, on the primary colour at 12 %. It shows the date as given.
class MeetingDateBadge : public QWidget
{
    Q_OBJECT

public:
    explicit MeetingDateBadge(QDate date, QWidget* parent = nullptr);

    void setDate(QDate date);
    QDate date() const { return _date; }
    // "MMM" in the default locale, upper-cased.
    QString monthText() const;
    QString dayText() const;
    QSize sizeHint() const override { return {44, 48}; }
    QSize minimumSizeHint() const override { return {44, 48}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QDate _date;
};

} // namespace tolvik
