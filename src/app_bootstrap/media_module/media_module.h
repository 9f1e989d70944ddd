#pragma once

#include "platform/linux/recordable_desktop.h"
#include "services/media_module/media_module_api.h"

#include <QString>

#include <functional>

#include <memory>
#include <mutex>

namespace tolvik {

class HostChannels;

// The program's media module (GStreamer and what only it needs), opened the first time a call,
// dictation, meeting recording or screen capture needs it, so a start maps none of it. It is
// opened by its absolute path beside the program, never through a search path; one that is
// missing or will not open makes that feature say it cannot start.
class MediaModule
{
public:
    explicit MediaModule(QString path);
    ~MediaModule();
    MediaModule(const MediaModule&) = delete;
    MediaModule& operator=(const MediaModule&) = delete;

    // Where the module lives: beside this program's file.
    static QString besideProgram();

    // The module's parts, opening it the first time; none once it failed, `whyNot` saying why.
    const MediaModuleParts* parts(QString* whyNot);
    bool opened() const;

    // The program's makers and hosts over the module, each opening it on first use.
    static CallMediaClientMaker callMediaMaker(std::shared_ptr<MediaModule> module);
    static std::function<std::shared_ptr<SpeechRecognizer>(Scheduler& scheduler)> speechMaker(
        std::shared_ptr<MediaModule> module);
    static std::unique_ptr<MeetingRecorder> meetingRecorder(std::shared_ptr<MediaModule> module,
                                                            std::function<bool()> soundServer);
    // Stand-ins for the screen recorder's and capture engine's channels where the desktop has a
    // screen; the first call that needs the hosts opens the module and hands over to them.
    static void installCaptureHosts(std::shared_ptr<MediaModule> module, HostChannels& channels,
                                    RecordableDisplayChooser chooser,
                                    RecordableDesktop desktop = currentRecordableDesktop());

private:
    const QString _path;
    mutable std::mutex _mutex;
    bool _tried = false;
    void* _handle = nullptr;
    std::unique_ptr<MediaModuleParts> _parts;
    QString _whyNot;
};

} // namespace tolvik
