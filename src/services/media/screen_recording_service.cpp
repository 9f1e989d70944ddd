#include "services/media/screen_recording_service.h"

#include "platform/host_channels.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"

#include <QDir>
#include <QPointer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace tolvik {

namespace {

const char* screenRecordingFailureName(ScreenRecordingStartFailure failure)
{
    switch (failure) {
    case ScreenRecordingStartFailure::permissionDenied: return "permissionDenied";
    case ScreenRecordingStartFailure::inCall: return "inCall";
    case ScreenRecordingStartFailure::cancelled: return "cancelled";
    case ScreenRecordingStartFailure::failed: return "failed";
    }
    return "failed";
}

std::string screenRecordingExceptionText(ScreenRecordingStartFailure failure, const std::optional<QString>& message)
{
    return std::string("ScreenRecordingStartException(") + screenRecordingFailureName(failure) + ", "
           + (message ? message->toStdString() : std::string("null")) + ")";
}

ScreenRecordingStartFailure screenRecordingFailureOfCode(const QString& code)
{
    if (code == QLatin1String("CANCELLED"))
        return ScreenRecordingStartFailure::cancelled;
    if (code == QLatin1String("PERMISSION_DENIED"))
        return ScreenRecordingStartFailure::permissionDenied;
    if (code == QLatin1String("IN_CALL"))
        return ScreenRecordingStartFailure::inCall;
    return ScreenRecordingStartFailure::failed;
}

// A member that counts only as a non-empty text.
std::optional<QString> screenRecorderText(const Json& map, const char* key)
{
    const auto value = map.find(key);
    if (value == map.end() || !value->is_string() || value->get_ref<const std::string&>().empty())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

} // namespace

ScreenRecordingStartException::ScreenRecordingStartException(ScreenRecordingStartFailure failure,
                                                             std::optional<QString> message)
    : std::runtime_error(screenRecordingExceptionText(failure, message)), _failure(failure), _message(std::move(message))
{
}

ScreenRecordingService& ScreenRecordingService::unavailable()
{
    // Kept for the life of the process with its own channels: a recorder that outlived the channels
    // it was made over would reach them from its destructor at exit.
    static ScreenRecordingService* const none = new ScreenRecordingService(*new HostChannels);
    return *none;
}

ScreenRecordingService::ScreenRecordingService(HostChannels& host, QObject* parent) : ScreenRecorder(parent), _host(host)
{
    QPointer<ScreenRecordingService> self(this);
    _host.setAppHandler(QString::fromLatin1(kRecorderChannel), [self](QString method, Json args) -> QCoro::Task<Json> {
        if (self)
            co_return self->handleHostCall(method, args);
        co_return Json();
    });
}

ScreenRecordingService::~ScreenRecordingService()
{
    _host.removeAppHandler(QString::fromLatin1(kRecorderChannel));
}

bool ScreenRecordingService::canRecord() const
{
    return _host.hasHandler(QString::fromLatin1(kRecorderChannel));
}

Json ScreenRecordingService::handleHostCall(const QString& method, const Json& args)
{
    if (method != QLatin1String("onEvent"))
        return Json();
    const ParsedScreenRecorderEvent parsed = parseScreenRecorderEvent(args);
    if (parsed.callShareEnded)
        Q_EMIT callShareEnded();
    else if (parsed.event)
        Q_EMIT recorderEvent(*parsed.event);
    return Json();
}

QCoro::Task<void> ScreenRecordingService::start(bool mic, QString roomId)
{
    try {
        const Json picked = co_await _host.invoke(QString::fromLatin1(kPickerChannel), QStringLiteral("showDisplayPicker"), Json());
        if (!picked.is_number_integer())
            throw ScreenRecordingStartException(ScreenRecordingStartFailure::cancelled, std::nullopt);
        Json request = Json::object();
        request["mic"] = mic;
        request["roomId"] = roomId.toStdString();
        request["displayIndex"] = picked.get<qint64>();
        request["directory"] = QDir(screenRecordingsDirectory()).absolutePath().toStdString();
        co_await _host.invoke(QString::fromLatin1(kRecorderChannel), QStringLiteral("start"), std::move(request));
    } catch (const HostChannelNotImplementedError&) {
        // No recorder here: passed on as it is, the state words it as failed.
        throw;
    } catch (const HostChannelError& refused) {
        throw ScreenRecordingStartException(screenRecordingFailureOfCode(refused.code()), refused.message());
    }
}

QCoro::Task<void> ScreenRecordingService::stop()
{
    co_await _host.invoke(QString::fromLatin1(kRecorderChannel), QStringLiteral("stop"), Json());
}

QCoro::Task<void> ScreenRecordingService::cancel()
{
    co_await _host.invoke(QString::fromLatin1(kRecorderChannel), QStringLiteral("cancel"), Json());
}

QCoro::Task<void> ScreenRecordingService::setMicEnabled(bool enabled)
{
    Json mic{{"enabled", enabled}};
    co_await _host.invoke(QString::fromLatin1(kRecorderChannel), QStringLiteral("setMicEnabled"), std::move(mic));
}

QCoro::Task<QList<PendingScreenRecording>> ScreenRecordingService::takePendingRecordings()
{
    Json answer;
    try {
        answer = co_await _host.invoke(QString::fromLatin1(kRecorderChannel), QStringLiteral("takePendingRecordings"), Json());
    } catch (const HostChannelNotImplementedError&) {
        co_return QList<PendingScreenRecording>{};
    }
    co_return parsePendingScreenRecordings(answer);
}

void ScreenRecordingService::setCallActive(bool active)
{
    if (!canRecord())
        return;
    [](HostChannels& host, bool on) -> QCoro::Task<void> {
        try {
            Json call{{"active", on}};
            co_await host.invoke(QString::fromLatin1(kRecorderChannel), QStringLiteral("setCallActive"), std::move(call));
        } catch (...) {
            logCaughtFailure(logCategory("capture"), "telling the recorder about calls", QtDebugMsg);
        }
    }(_host, active);
}

ParsedScreenRecorderEvent parseScreenRecorderEvent(const Json& argument)
{
    ParsedScreenRecorderEvent parsed;
    if (!argument.is_object())
        return parsed;
    const QString type = screenRecorderText(argument, "type").value_or(QString());
    if (type == QLatin1String("callShareEnded")) {
        parsed.callShareEnded = true;
        return parsed;
    }
    const std::optional<QString> path = screenRecorderText(argument, "path");
    const std::optional<QString> roomId = screenRecorderText(argument, "roomId");
    ScreenRecorderEvent event;
    if (type == QLatin1String("started")) {
        event.kind = ScreenRecorderEvent::Kind::started;
        const auto mic = argument.find("mic");
        event.mic = !(mic != argument.end() && mic->is_boolean() && !mic->get<bool>());
    } else if (type == QLatin1String("finished")) {
        if (path) {
            event.kind = ScreenRecorderEvent::Kind::finished;
            event.path = path;
            event.roomId = roomId;
        } else {
            event.kind = ScreenRecorderEvent::Kind::failed;
            event.message = QStringLiteral("The recording was not saved.");
        }
    } else if (type == QLatin1String("failed")) {
        event.kind = ScreenRecorderEvent::Kind::failed;
        event.message = screenRecorderText(argument, "message").value_or(QStringLiteral("Screen recording failed."));
        event.path = path;
        event.roomId = roomId;
    } else if (type == QLatin1String("cancelled")) {
        event.kind = ScreenRecorderEvent::Kind::cancelled;
    } else {
        return parsed;
    }
    parsed.event = std::move(event);
    return parsed;
}

QList<PendingScreenRecording> parsePendingScreenRecordings(const Json& answer)
{
    QList<PendingScreenRecording> pending;
    if (!answer.is_array())
        return pending;
    for (const Json& item : answer) {
        if (!item.is_object())
            continue;
        std::optional<QString> path = screenRecorderText(item, "path");
        if (!path)
            continue;
        pending.append(PendingScreenRecording{*path, screenRecorderText(item, "roomId")});
    }
    return pending;
}

QString screenRecordingsDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/ScreenRecordings");
}

bool isOwnScreenRecording(const QString& path, const QString& folder)
{
    static const QRegularExpression name(QRegularExpression::anchoredPattern(QStringLiteral("screen_recording_\\d+\\.mp4")));
    const QFileInfo file(path);
    if (path.isEmpty() || !name.match(file.fileName()).hasMatch())
        return false;
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    const QString realFile = file.canonicalFilePath();
    if (realFolder.isEmpty() || realFile.isEmpty())
        return false;
    return realFile.startsWith(realFolder + QLatin1Char('/'));
}

bool releaseScreenRecordingOriginal(const QString& copyPath, const QString& recordingPath,
                                    const std::optional<QString>& folder)
{
    if (copyPath.isEmpty() || recordingPath.isEmpty() || copyPath == recordingPath)
        return false;
    if (!isOwnScreenRecording(recordingPath, folder.value_or(screenRecordingsDirectory())))
        return false;
    const QFileInfo copy(copyPath);
    const QFileInfo recording(recordingPath);
    if (!copy.isFile() || !recording.isFile() || copy.size() != recording.size())
        return false;
    // The copy must be another file, not the recording under a second name.
    if (copy.canonicalFilePath() == recording.canonicalFilePath())
        return false;
    return QFile::remove(recordingPath);
}

} // namespace tolvik
