#pragma once

#include <QWidget>

namespace tolvik {

class RecordPill;
class StateContainer;

// The call history's record button: nothing while meeting capture is off, else the record pill,
// enabled only while nothing records; a tap records a meeting in person.
class RecordMeetingButton : public QWidget
{
    Q_OBJECT

public:
    explicit RecordMeetingButton(StateContainer& state, QWidget* parent = nullptr);
    RecordPill* pill() const { return _pill; }

private:
    RecordPill* _pill = nullptr;
};

} // namespace tolvik
