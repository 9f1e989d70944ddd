#pragma once

#include "utils/time/instant.h"

#include <QString>
#include <QWidget>

namespace tolvik {

// The start time of a library row in the clock style ("14:05" today, "Tue" this week, then a date),
// in small faint text.
class LibraryRowTime : public QWidget
{
    Q_OBJECT

public:
    LibraryRowTime(Instant time, Instant now, QWidget* parent = nullptr);

    void setTime(Instant time, Instant now);
    const QString& text() const { return _text; }
    QSize sizeHint() const override;

    // The row time's text for `time` seen at `now`.
    static QString textFor(Instant time, Instant now);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
};

} // namespace tolvik
