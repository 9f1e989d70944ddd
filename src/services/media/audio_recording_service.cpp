#include "services/media/audio_recording_service.h"

#include "utils/logging/logging.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

void audioRecordingLog(const QString& text)
{
    logWarning("media.recording", text);
}

QString audioRecordingPlainPath(const QString& path)
{
    if (path.startsWith(QStringLiteral("file://")))
        return QUrl(path).toLocalFile();
    return path;
}

} // namespace

AudioRecordingService::AudioRecordingService(std::unique_ptr<AudioRecorderBackend> backend,
                                             std::optional<QString> temporaryFolder, QObject* parent)
    : QObject(parent), _backend(std::move(backend)), _temporaryFolder(std::move(temporaryFolder))
{
}

AudioRecordingService::~AudioRecordingService()
{
    *_alive = false;
    stopTimers();
}

double AudioRecordingService::levelFromDbfs(std::optional<double> dbfs)
{
    if (!dbfs || !std::isfinite(*dbfs))
        return 0.0;
    return std::clamp((*dbfs + 60.0) / 60.0, 0.0, 1.0);
}

QString AudioRecordingService::temporaryFileFor(qint64 epochMs) const
{
    const QString folder = _temporaryFolder.value_or(QDir::tempPath());
    return QDir(folder).filePath(QStringLiteral("audio_message_%1.mp4").arg(epochMs));
}

QCoro::Task<bool> AudioRecordingService::requestPermission()
{
    if (!_backend)
        co_return false;
    co_return co_await _backend->hasPermission();
}

QCoro::Task<bool> AudioRecordingService::startRecording(RecordingStorage storage)
{
    if (_starting || _state == RecordingState::recording || _state == RecordingState::paused || !_backend)
        co_return false;
    _starting = true;
    const std::shared_ptr<bool> alive = _alive;
    const qint64 ms = Clock::instance().now().millis();
    QString path;
    if (storage == RecordingStorage::temporary) {
        path = temporaryFileFor(ms);
    } else {
        const QDir documents(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        documents.mkpath(QStringLiteral("recordings"));
        const QString date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        path = documents.filePath(QStringLiteral("recordings/recording_%1_%2.mp4").arg(date).arg(ms));
    }
    bool started = false;
    try {
        started = co_await _backend->start(path);
    } catch (const std::exception& error) {
        audioRecordingLog(QStringLiteral("recording did not start: ") + QString::fromUtf8(error.what()));
    }
    if (!*alive)
        co_return false;
    _starting = false;
    if (!started)
        co_return false;
    _path = path;
    _duration = 0;
    _state = RecordingState::recording;
    startTimers();
    Q_EMIT changed();
    co_return true;
}

QCoro::Task<std::optional<QString>> AudioRecordingService::stopRecording()
{
    if (_state != RecordingState::recording && _state != RecordingState::paused)
        co_return std::nullopt;
    stopTimers();
    const std::shared_ptr<bool> alive = _alive;
    std::optional<QString> file;
    try {
        file = co_await _backend->stop();
    } catch (const std::exception& error) {
        audioRecordingLog(QStringLiteral("recording did not stop cleanly: ") + QString::fromUtf8(error.what()));
    }
    if (!*alive)
        co_return std::nullopt;
    setState(RecordingState::stopped);
    if (!file)
        co_return std::nullopt;
    co_return audioRecordingPlainPath(*file);
}

void AudioRecordingService::pauseRecording()
{
    if (_state != RecordingState::recording)
        return;
    _backend->pause();
    stopTimers();
    setState(RecordingState::paused);
}

void AudioRecordingService::resumeRecording()
{
    if (_state != RecordingState::paused)
        return;
    _backend->resume();
    startTimers();
    setState(RecordingState::recording);
}

void AudioRecordingService::cancelRecording()
{
    if (_backend && (_state == RecordingState::recording || _state == RecordingState::paused))
        _backend->abort();
    stopTimers();
    if (_path && QFile::exists(*_path))
        QFile::remove(*_path);
    _path.reset();
    _duration = 0;
    _state = RecordingState::idle;
    Q_EMIT changed();
}

void AudioRecordingService::reset()
{
    stopTimers();
    _path.reset();
    _duration = 0;
    _state = RecordingState::idle;
    Q_EMIT changed();
}

void AudioRecordingService::setState(RecordingState state)
{
    _state = state;
    Q_EMIT changed();
}

void AudioRecordingService::startTimers()
{
    stopTimers();
    const std::shared_ptr<bool> alive = _alive;
    _durationTimer = Scheduler::instance().periodic(1000, [this, alive] {
        if (!*alive || _state != RecordingState::recording)
            return;
        ++_duration;
        Q_EMIT changed();
    });
    _levelTimer = Scheduler::instance().periodic(kLevelIntervalMs, [this, alive] {
        if (!*alive || _state != RecordingState::recording)
            return;
        Q_EMIT amplitude(levelFromDbfs(_backend ? _backend->levelDbfs() : std::nullopt));
    });
}

void AudioRecordingService::stopTimers()
{
    _durationTimer.cancel();
    _levelTimer.cancel();
}

QCoro::Task<RecorderStart> DictationRecorder::start()
{
    AudioRecordingService* service = _service;
    if (!co_await service->requestPermission())
        co_return RecorderStart::denied;
    const bool started = co_await service->startRecording(RecordingStorage::temporary);
    co_return started ? RecorderStart::started : RecorderStart::failed;
}

QCoro::Task<std::optional<QString>> DictationRecorder::stop()
{
    AudioRecordingService* service = _service;
    co_return co_await service->stopRecording();
}

} // namespace tolvik
