#pragma once

#include "utils/time/instant.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class MeetingDateBadge;

// The short card of a scheduled meeting: when, what, where and whether invitations bounced.
struct MeetingRowSummaryInputs
{
    QString title;
    Instant start;
    std::optional<Instant> end;
    std::optional<QString> service; // the display name of an outside call service
    int bouncedInvites = 0;          // only counted for the organizer

    bool operator==(const MeetingRowSummaryInputs&) const = default;
};

// The time line: the time range, then " · " and the service when there is one.
QString meetingRowSummaryTimeLine(const MeetingRowSummaryInputs& inputs);
// "1 invite bounced", "3 invites bounced"; empty for none.
QString meetingRowSummaryBouncedLine(int bouncedInvites);

// The card: the meeting's local day as a date badge, then the title, the time line and bounces.
class MeetingRowSummary : public QWidget
{
public:
    explicit MeetingRowSummary(MeetingRowSummaryInputs inputs, QWidget* parent = nullptr);

    const MeetingRowSummaryInputs& inputs() const { return _inputs; }
    MeetingDateBadge* dateBadge() const { return _badge; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    MeetingRowSummaryInputs _inputs;
    MeetingDateBadge* _badge;
};

} // namespace tolvik
