#include "app_bootstrap/media_module/media_module.h"

#include "models/voice/speech_recognizer.h"
#include "platform/host_channels.h"
#include "platform/linux/linux_capture_host.h"
#include "services/calls/media/call_media_client.h"
#include "services/media/screen_recording_service.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <optional>
#include <system_error>

#include <dlfcn.h>

namespace tolvik {

namespace {

// A meeting recorder that opens the module at its first question.
class ModuleMeetingRecorder final : public MeetingRecorder
{
public:
    ModuleMeetingRecorder(std::shared_ptr<MediaModule> module, std::function<bool()> soundServer)
        : _module(std::move(module)), _soundServer(std::move(soundServer))
    {
    }

    bool available() const override
    {
        MeetingRecorder* recorder = real(nullptr);
        return recorder && recorder->available();
    }

    std::unique_ptr<MeetingRecording> start(const MeetingTracks& tracks, MeetingRecordingEvents events,
                                            QString* problem) override
    {
        QString whyNot;
        if (MeetingRecorder* recorder = real(&whyNot))
            return recorder->start(tracks, std::move(events), problem);
        logWarning("meeting_host", QStringLiteral("a recording cannot start: %1").arg(whyNot));
        *problem = QStringLiteral("encoder_missing");
        return nullptr;
    }

    [[nodiscard]] QCoro::Task<bool> readable(const QString& file) const override
    {
        if (MeetingRecorder* recorder = real(nullptr))
            return recorder->readable(file);
        // Nothing here can play it: as a build without a recorder, the track is not kept as done.
        return []() -> QCoro::Task<bool> { co_return false; }();
    }

private:
    MeetingRecorder* real(QString* whyNot) const
    {
        if (!_real) {
            QString reason;
            const MediaModuleParts* parts = _module->parts(&reason);
            if (parts && parts->meetingRecorder)
                _real = parts->meetingRecorder(_soundServer);
            else if (whyNot)
                *whyNot = parts ? QStringLiteral("the media library carries no recorder") : reason;
        }
        return _real.get();
    }

    std::shared_ptr<MediaModule> _module;
    std::function<bool()> _soundServer;
    mutable std::unique_ptr<MeetingRecorder> _real;
};

// The capture channels until the module's hosts take them over.
struct CaptureHandover
{
    std::shared_ptr<MediaModule> module;
    HostChannels* channels = nullptr;
    RecordableDisplayChooser chooser;
    bool handedOver = false;
    // The call state the app told before the hosts existed, told to them when they come.
    std::optional<Json> callActive;
};

// By value throughout: the hand-over replaces the handler this runs from.
QCoro::Task<Json> captureStandIn(std::shared_ptr<CaptureHandover> state, QString channel, QString method, Json args)
{
    const QString recorder = QString::fromLatin1(ScreenRecordingService::kRecorderChannel);
    if (state->handedOver) {
        // The hosts did not take this channel: nothing here answers it.
        throw HostChannelNotImplementedError(channel, method);
    }
    // What the app asks at sign-in and around calls needs no recorder yet.
    if (channel == recorder && method == QLatin1String("setCallActive")) {
        state->callActive = std::move(args);
        co_return Json();
    }
    if (channel == recorder && method == QLatin1String("takePendingRecordings"))
        co_return Json::array();
    QString whyNot;
    const MediaModuleParts* parts = state->module->parts(&whyNot);
    if (!parts || !parts->installCaptureHosts) {
        throw HostChannelError(QStringLiteral("UNAVAILABLE"),
                               QStringLiteral("Screen recording cannot start on this computer: %1")
                                   .arg(parts ? QStringLiteral("the media library carries no recorder") : whyNot));
    }
    state->handedOver = true;
    parts->installCaptureHosts(*state->channels, state->chooser);
    if (std::optional<Json> call = std::exchange(state->callActive, std::nullopt))
        co_await state->channels->invoke(recorder, QStringLiteral("setCallActive"), std::move(*call));
    co_return co_await state->channels->invoke(channel, method, std::move(args));
}

} // namespace

MediaModule::MediaModule(QString path)
    : _path(std::move(path))
{
}

// The module stays open to the end: what it made may live until the process goes.
MediaModule::~MediaModule() = default;

QString MediaModule::besideProgram()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return QFile::decodeName((program.parent_path() / kMediaModuleFile).c_str());
}

bool MediaModule::opened() const
{
    std::lock_guard lock(_mutex);
    return _parts != nullptr;
}

const MediaModuleParts* MediaModule::parts(QString* whyNot)
{
    std::lock_guard lock(_mutex);
    if (!_tried) {
        _tried = true;
        if (_path.isEmpty() || !QFileInfo(_path).isAbsolute()) {
            _whyNot = QStringLiteral("the media library's place beside the program is unknown");
        } else if (void* handle = ::dlopen(QFile::encodeName(_path).constData(), RTLD_NOW | RTLD_LOCAL)) {
            auto entry = reinterpret_cast<MediaModuleEntry>(::dlsym(handle, kMediaModuleEntry));
            auto parts = std::make_unique<MediaModuleParts>();
            if (entry && entry(kMediaModuleVersion, parts.get())) {
                _handle = handle;
                _parts = std::move(parts);
            } else {
                _whyNot = QStringLiteral("the media library %1 has no entry of this version").arg(_path);
                ::dlclose(handle);
            }
        } else {
            const char* error = ::dlerror();
            _whyNot = QStringLiteral("the media library could not be opened: %1")
                          .arg(error ? QString::fromLocal8Bit(error) : _path);
        }
        if (!_parts)
            logWarning("media_module", _whyNot);
    }
    if (!_parts && whyNot)
        *whyNot = _whyNot;
    return _parts.get();
}

CallMediaClientMaker MediaModule::callMediaMaker(std::shared_ptr<MediaModule> module)
{
    return [module = std::move(module)](MediaDevicePicks picks, QString& whyNot) -> std::unique_ptr<CallMediaClient> {
        const MediaModuleParts* parts = module->parts(&whyNot);
        if (!parts || !parts->callMedia) {
            if (parts)
                whyNot = QStringLiteral("the media library carries no call media");
            return nullptr;
        }
        return parts->callMedia(std::move(picks), whyNot);
    };
}

std::function<std::shared_ptr<SpeechRecognizer>(Scheduler& scheduler)> MediaModule::speechMaker(
    std::shared_ptr<MediaModule> module)
{
    return [module = std::move(module)](Scheduler& scheduler) -> std::shared_ptr<SpeechRecognizer> {
        const MediaModuleParts* parts = module->parts(nullptr);
        if (!parts || !parts->speech)
            return nullptr; // dictation then says it cannot listen
        return parts->speech(scheduler);
    };
}

std::unique_ptr<MeetingRecorder> MediaModule::meetingRecorder(std::shared_ptr<MediaModule> module,
                                                              std::function<bool()> soundServer)
{
    return std::make_unique<ModuleMeetingRecorder>(std::move(module), std::move(soundServer));
}

void MediaModule::installCaptureHosts(std::shared_ptr<MediaModule> module, HostChannels& channels,
                                      RecordableDisplayChooser chooser, RecordableDesktop desktop)
{
    // As the hosts themselves: only where there is a screen to read.
    if (desktop == RecordableDesktop::none)
        return;
    auto state = std::make_shared<CaptureHandover>();
    state->module = std::move(module);
    state->channels = &channels;
    state->chooser = std::move(chooser);
    for (const char* name : {ScreenRecordingService::kRecorderChannel, ScreenRecordingService::kPickerChannel,
                             LinuxCaptureHost::kChannel}) {
        const QString channel = QString::fromLatin1(name);
        channels.setHandler(channel, [state, channel](QString method, Json args) {
            return captureStandIn(state, channel, std::move(method), std::move(args));
        });
    }
}

} // namespace tolvik
