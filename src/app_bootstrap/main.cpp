#include "app_bootstrap/program_main.h"

#ifdef TOLVIK_HAS_MEDIA_MODULE
#include "app_bootstrap/media_module/media_module.h"
#include "widgets/capture/display_picker.h"
#endif
#ifdef TOLVIK_HAS_GST_MEETING
#include "platform/linux/meeting_host/native/meeting_host_natives.h"
#endif

#include <QTextStream>

#include <cstring>
#include <memory>

// The product: the app's own windows, no galleries; calls, live dictation, meeting recordings and
// screen recording over GStreamer where it was built, from the media module beside the program,
// opened on first use so a start maps no GStreamer.
int main(int argc, char** argv)
{
    tolvik::CallMediaClientMaker callMedia;
    tolvik::SpeechRecognizerMaker speech;
    tolvik::HostInstaller hosts;
#ifdef TOLVIK_HAS_MEDIA_MODULE
    auto media = std::make_shared<tolvik::MediaModule>(tolvik::MediaModule::besideProgram());
    // Opens the module as a first call would, so a build can check that its names resolve
    // against this program: "media-module=ok", or "media-module=refused" and why.
    if (argc == 2 && std::strcmp(argv[1], "--media-module-probe") == 0) {
        QString whyNot;
        const tolvik::MediaModuleParts* parts = media->parts(&whyNot);
        QTextStream out(stdout);
        if (!parts || !parts->callMedia || !parts->speech || !parts->meetingRecorder) {
            out << "media-module=refused why=" << (parts ? QStringLiteral("parts missing") : whyNot) << "\n";
            return 1;
        }
        out << "media-module=ok\n";
        return 0;
    }
    callMedia = tolvik::MediaModule::callMediaMaker(media);
    speech = tolvik::MediaModule::speechMaker(media);
    hosts = [media](tolvik::HostChannels& channels) {
        tolvik::MediaModule::installCaptureHosts(media, channels, &tolvik::showDisplayPicker);
    };
#endif
#ifdef TOLVIK_HAS_GST_MEETING
    tolvik::SoundServerRecorderMaker recorder;
#ifdef TOLVIK_HAS_MEDIA_MODULE
    recorder = [media](std::function<bool()> soundServer) {
        return tolvik::MediaModule::meetingRecorder(media, std::move(soundServer));
    };
#endif
    tolvik::MeetingHostNativesMaker meetingNatives = tolvik::meetingHostNativesMaker(std::move(recorder));
#else
    tolvik::MeetingHostNativesMaker meetingNatives;
#endif
    return tolvik::runProgram(argc, argv, {}, std::move(callMedia), std::move(speech), std::move(meetingNatives),
                              std::move(hosts));
}
