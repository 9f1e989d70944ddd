#include "app_bootstrap/program_main.h"

#ifdef TOLVIK_HAS_GST_MEDIA
#include "services/calls/media/gst/gst_call_media.h"
#include "services/calls/media/gst/gst_speech_recognizer.h"
#endif
#ifdef TOLVIK_HAS_GST_MEETING
#include "platform/linux/meeting_host/native/meeting_host_natives.h"
#endif
#ifdef TOLVIK_HAS_GST_CAPTURE
#include "services/capture/gst/gst_capture_engine_host.h"
#include "services/capture/gst/gst_screen_recorder_host.h"
#include "widgets/capture/display_picker.h"
#endif

// The product: the app's own windows, no galleries; calls, live dictation, meeting recordings and
// screen recording over GStreamer where it was built.
int main(int argc, char** argv)
{
#ifdef TOLVIK_HAS_GST_MEETING
    tolvik::MeetingHostNativesMaker meetingNatives = tolvik::meetingHostNativesMaker();
#else
    tolvik::MeetingHostNativesMaker meetingNatives;
#endif
    tolvik::HostInstaller hosts;
#ifdef TOLVIK_HAS_GST_CAPTURE
    hosts = [](tolvik::HostChannels& channels) {
        tolvik::GstScreenRecorderHost::install(channels, &tolvik::showDisplayPicker);
        tolvik::GstCaptureEngineHost::install(channels);
    };
#endif
#ifdef TOLVIK_HAS_GST_MEDIA
    return tolvik::runProgram(argc, argv, {}, tolvik::gstCallMediaMaker(), tolvik::gstSpeechRecognizerMaker(),
                              std::move(meetingNatives), std::move(hosts));
#else
    return tolvik::runProgram(argc, argv, {}, {}, {}, std::move(meetingNatives), std::move(hosts));
#endif
}
