#include "services/media/screen_recording_service.h"

#include <QDir>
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

} // namespace

ScreenRecordingStartException::ScreenRecordingStartException(ScreenRecordingStartFailure failure,
                                                             std::optional<QString> message)
    : std::runtime_error(screenRecordingExceptionText(failure, message)), _failure(failure), _message(std::move(message))
{
}

ScreenRecordingService& ScreenRecordingService::instance()
{
    static ScreenRecordingService service;
    return service;
}

QCoro::Task<void> ScreenRecordingService::start(bool, QString)
{
    throw ScreenRecordingStartException(ScreenRecordingStartFailure::failed,
                                        QStringLiteral("Screen recording is not available on this system."));
    co_return;
}

QCoro::Task<void> ScreenRecordingService::stop()
{
    co_return;
}

QCoro::Task<void> ScreenRecordingService::cancel()
{
    co_return;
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
