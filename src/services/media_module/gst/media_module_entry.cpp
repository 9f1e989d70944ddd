#include "services/media_module/media_module_api.h"

#include "platform/linux/meeting_host/gst/gst_meeting_recorder.h"
#include "services/calls/media/gst/gst_call_media.h"
#include "services/calls/media/gst/gst_speech_recognizer.h"
#include "services/capture/gst/gst_capture_engine_host.h"
#include "services/capture/gst/gst_screen_recorder_host.h"

// What the program looks up once it has opened the module.
extern "C" __attribute__((visibility("default"))) bool tolvik_media_module_parts(int version,
                                                                                tolvik::MediaModuleParts* parts)
{
    using namespace tolvik;
    if (version != kMediaModuleVersion || !parts)
        return false;
    parts->callMedia = gstCallMediaMaker();
    parts->speech = gstSpeechRecognizerMaker();
    parts->meetingRecorder = [](std::function<bool()> soundServer) -> std::unique_ptr<MeetingRecorder> {
        GstMeetingRecorder::Options options;
        options.soundServer = std::move(soundServer);
        return std::make_unique<GstMeetingRecorder>(std::move(options));
    };
    parts->installCaptureHosts = [](HostChannels& channels, RecordableDisplayChooser chooser) {
        GstScreenRecorderHost::install(channels, std::move(chooser));
        GstCaptureEngineHost::install(channels);
    };
    return true;
}
