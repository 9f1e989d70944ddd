#include "services/media/audio_recording_service.h"

#include "platform/proximity_lock.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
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
    if (_backend) {
        QPointer<AudioRecordingService> self(this);
        _backend->watchState([self](bool recording) {
            if (self)
                self->onRecorderReport(recording);
        });
    }
}

AudioRecordingService::~AudioRecordingService()
{
    _alive.invalidate();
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
    const AliveGuard alive = _alive.guard();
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
        // Brings up the system prompt the first time; a refusal shows as a failed start.
        co_await _backend->hasPermission();
        if (!alive)
            co_return false;
        started = co_await _backend->start(path);
    } catch (const std::exception& error) {
        audioRecordingLog(QStringLiteral("recording did not start: ") + QString::fromUtf8(error.what()));
    }
    if (!alive)
        co_return false;
    if (!started) {
        // The recorder may have begun the file before it gave up.
        if (isOwnRecordingFile(path))
            QFile::remove(path);
        _starting = false;
        co_return false;
    }
    _path = path;
    _duration = 0;
    _state = RecordingState::recording;
    startTimers();
    Q_EMIT changed();
    co_await CallProximityLock::setEngaged(true);
    if (alive)
        _starting = false;
    co_return true;
}

QCoro::Task<std::optional<QString>> AudioRecordingService::stopRecording()
{
    if (_state != RecordingState::recording && _state != RecordingState::paused)
        co_return std::nullopt;
    const AliveGuard alive = _alive.guard();
    std::optional<QString> file;
    try {
        file = co_await _backend->stop();
    } catch (const std::exception& error) {
        // The state stays as it was: the recording may still be going.
        audioRecordingLog(QStringLiteral("recording did not stop: ") + QString::fromUtf8(error.what()));
        co_return std::nullopt;
    }
    if (!alive)
        co_return std::nullopt;
    stopTimers();
    _state = RecordingState::stopped;
    co_await CallProximityLock::setEngaged(false);
    if (!alive)
        co_return std::nullopt;
    Q_EMIT changed();
    if (!file)
        co_return std::nullopt;
    co_return audioRecordingPlainPath(*file);
}

void AudioRecordingService::pauseRecording()
{
    if (_state != RecordingState::recording)
        return;
    try {
        _backend->pause();
    } catch (const std::exception& error) {
        audioRecordingLog(QStringLiteral("recording did not pause: ") + QString::fromUtf8(error.what()));
        return;
    }
    stopTimers();
    setState(RecordingState::paused);
}

void AudioRecordingService::resumeRecording()
{
    if (_state != RecordingState::paused)
        return;
    try {
        _backend->resume();
    } catch (const std::exception& error) {
        audioRecordingLog(QStringLiteral("recording did not resume: ") + QString::fromUtf8(error.what()));
        return;
    }
    startTimers();
    setState(RecordingState::recording);
}

void AudioRecordingService::onRecorderReport(bool recording)
{
    if (!recording && _state == RecordingState::recording) {
        stopTimers();
        setState(RecordingState::paused);
    } else if (recording && _state == RecordingState::paused) {
        startTimers();
        setState(RecordingState::recording);
    }
}

bool AudioRecordingService::isOwnRecordingFile(const QString& path) const
{
    static const QRegularExpression temporaryName(QStringLiteral("^audio_message_[0-9]+\\.mp4$"));
    const QFileInfo file(path);
    const QString folder = QDir::cleanPath(_temporaryFolder.value_or(QDir::tempPath()));
    return QDir::cleanPath(file.absolutePath()) == folder && temporaryName.match(file.fileName()).hasMatch();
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
    spawn(CallProximityLock::setEngaged(false), "proximity lock");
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
    const AliveGuard alive = _alive.guard();
    _durationTimer = Scheduler::instance().periodic(1000, [this, alive] {
        if (!alive || _state != RecordingState::recording)
            return;
        ++_duration;
        Q_EMIT changed();
    });
    _levelTimer = Scheduler::instance().periodic(kLevelIntervalMs, [this, alive] {
        if (!alive || _state != RecordingState::recording)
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
    // Whatever the cause (no device, no permission), an unsuccessful start is a failure.
    AudioRecordingService* service = _service;
    const bool started = co_await service->startRecording(RecordingStorage::temporary);
    co_return started ? RecorderStart::started : RecorderStart::failed;
}

QCoro::Task<std::optional<QString>> DictationRecorder::transcribe(Transcriber words, QString path)
{
    // The recording is only a means to the words: it leaves the temporary folder either way.
    const std::function<bool(const QString&)> own = [service = QPointer<AudioRecordingService>(_service)](const QString& file) {
        return service && service->isOwnRecordingFile(file);
    };
    const QString local = audioRecordingPlainPath(path);
    std::optional<QString> heard;
    try {
        auto transcribing = words(local);
        heard = co_await std::move(transcribing);
    } catch (...) {
        if (own(local))
            QFile::remove(local);
        throw;
    }
    if (own(local))
        QFile::remove(local);
    co_return heard;
}

QCoro::Task<std::optional<QString>> DictationRecorder::stop()
{
    AudioRecordingService* service = _service;
    co_return co_await service->stopRecording();
}

} // namespace tolvik
