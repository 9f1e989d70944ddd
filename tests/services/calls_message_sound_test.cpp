#include "services/calls/call_audio_service.h"

#include <gtest/gtest.h>

#include <QList>

namespace tolvik {
namespace {

class RecordingMessageSound final : public MessageSoundSink
{
public:
    QList<double> played;
    void playMessageSound(double volume) override { played << volume; }
};

TEST(MessageNotificationSound, PlaysAtHalfVolumeOutsideCallsAndNeverWithoutASink)
{
    CallAudioService audio;
    audio.playMessageNotification(); // no sink: nothing to fail
    RecordingMessageSound sink;
    audio.setMessageSoundSink(&sink);
    audio.playMessageNotification();
    audio.setCallActive(true);
    audio.playMessageNotification();
    audio.setCallActive(false);
    audio.playMessageNotification();
    EXPECT_EQ(sink.played, (QList<double>{0.5, 0.5}));
}

} // namespace
} // namespace tolvik
