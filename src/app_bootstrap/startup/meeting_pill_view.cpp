#include "app_bootstrap/startup/meeting_pill_view.h"

#include "widgets/meetings/meeting_recording_pill.h"

namespace tolvik {
namespace {

class MeetingPillWindow final : public MeetingPillView
{
public:
    MeetingPillWindow()
    {
        QObject::connect(&_pill, &AppInteraction::tapped, &_pill, [this] {
            if (clicked)
                clicked();
        });
        QObject::connect(&_pill, &MeetingRecordingPill::stopTapped, &_pill, [this] {
            if (stopClicked)
                stopClicked();
        });
    }

    void show(const QString& title, std::optional<qint64> elapsedSeconds) override
    {
        _pill.setTitle(title);
        _pill.setElapsedSeconds(elapsedSeconds);
        if (_pill.isVisible())
            return;
        _pill.resize(_pill.sizeHint());
        _pill.placeOnScreen();
        _pill.show();
    }

    void hide() override { _pill.hide(); }

private:
    MeetingRecordingPill _pill;
};

} // namespace

std::unique_ptr<MeetingPillView> makeMeetingPillWindow()
{
    return std::make_unique<MeetingPillWindow>();
}

} // namespace tolvik
