#include "screens/meetings/record_meeting_button.h"

#include "providers/features/feature_gate_providers.h"
#include "providers/meetings/meeting_capture_controls.h"
#include "providers/meetings/meeting_screen_ports.h"
#include "providers/state/state_container.h"
#include "widgets/meeting_capture/meeting_app_tile.h"

#include <QHBoxLayout>

namespace tolvik {

RecordMeetingButton::RecordMeetingButton(StateContainer& state, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    _pill = new RecordPill;
    _pill->setObjectName(QStringLiteral("record-meeting-pill"));
    row->addWidget(_pill);
    auto& available = state.read(isMeetingCaptureAvailableProvider);
    setVisible(available.state());
    connect(&available, &StateNotifierBase::changed, this, [this, &available] { setVisible(available.state()); });
    followLiveCapture(state, this, [this](bool recording) { _pill->setRecordable(!recording); });
    connect(_pill, &AppInteraction::tapped, this, [this] { MeetingCaptureControls::recordInPerson(this); });
}

} // namespace tolvik
