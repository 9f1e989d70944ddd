#include "app_bootstrap/program_main.h"

#ifdef TOLVIK_HAS_GST_MEDIA
#include "services/calls/media/gst/gst_call_media.h"
#include "services/calls/media/gst/gst_speech_recognizer.h"
#endif
#ifdef TOLVIK_HAS_GST_MEETING
#include "platform/linux/meeting_host/gst/gst_meeting_recorder.h"
#endif

// The product: the app's own windows, no galleries; calls, live dictation and meeting recordings
// over GStreamer where it was built.
int main(int argc, char** argv)
{
#ifdef TOLVIK_HAS_GST_MEETING
    tolvik::MeetingRecorderMaker meetingRecorder = tolvik::gstMeetingRecorderMaker();
#else
    tolvik::MeetingRecorderMaker meetingRecorder;
#endif
#ifdef TOLVIK_HAS_GST_MEDIA
    return tolvik::runProgram(argc, argv, {}, tolvik::gstCallMediaMaker(), tolvik::gstSpeechRecognizerMaker(),
                              std::move(meetingRecorder));
#else
    return tolvik::runProgram(argc, argv, {}, {}, {}, std::move(meetingRecorder));
#endif
}
