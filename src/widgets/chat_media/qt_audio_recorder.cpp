#include "widgets/chat_media/qt_audio_recorder.h"

#include "models/voice/audio_recorder_backend.h"

#ifdef TOLVIK_HAS_CAMERA
#include "utils/async/completer.h"
#include "widgets/chat_media/media_playback.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioInput>
#include <QAudioSource>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMediaFormat>
#include <QMediaRecorder>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <cstring>
#endif

namespace tolvik {

#ifdef TOLVIK_HAS_CAMERA

namespace qt_audio_recorder_detail {

constexpr int kSettleMs = 5000;

// QMediaRecorder to AAC-LC in MP4, and a parallel QAudioSource for the level.
class QtAudioRecorder final : public AudioRecorderBackend
{
public:
    QCoro::Task<bool> hasPermission() override
    {
        // Linux has no microphone permission prompt; a missing device fails the start instead.
        co_return true;
    }

    QCoro::Task<bool> start(QString path) override
    {
        // Without a sound server Qt's device list only complains (on every ask) and finds nothing.
        if (!audioInputAvailable())
            co_return false;
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            co_return false;
        teardown();
        _input = new QAudioInput(device);
        _session = new QMediaCaptureSession;
        _recorder = new QMediaRecorder;
        _session->setAudioInput(_input);
        _session->setRecorder(_recorder);
        QMediaFormat format(QMediaFormat::MPEG4);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        _recorder->setMediaFormat(format);
        _recorder->setAudioBitRate(128000);
        _recorder->setAudioSampleRate(44100);
        _recorder->setAudioChannelCount(1);
        _recorder->setEncodingMode(QMediaRecorder::ConstantBitRateEncoding);
        _recorder->setOutputLocation(QUrl::fromLocalFile(path));
        Completer<bool> started;
        QObject::connect(_recorder, &QMediaRecorder::recorderStateChanged, _recorder,
                         [started](QMediaRecorder::RecorderState state) mutable {
                             if (state == QMediaRecorder::RecordingState)
                                 started.complete(true);
                         });
        QObject::connect(_recorder, &QMediaRecorder::errorOccurred, _recorder,
                         [started](QMediaRecorder::Error, const QString&) mutable { started.complete(false); });
        QTimer::singleShot(kSettleMs, _recorder, [started]() mutable { started.complete(false); });
        _recorder->record();
        const bool ok = co_await started.task();
        if (!ok) {
            teardown();
            co_return false;
        }
        if (!_recorder)
            co_return false;
        // After the start: a pause or resume of its own (the device went away, another client
        // took it) is told to the service.
        QObject::connect(_recorder, &QMediaRecorder::recorderStateChanged, _recorder,
                         [this](QMediaRecorder::RecorderState state) {
                             if (!_report)
                                 return;
                             if (state == QMediaRecorder::PausedState)
                                 _report(false);
                             else if (state == QMediaRecorder::RecordingState)
                                 _report(true);
                         });
        startLevels(device);
        co_return true;
    }

    void watchState(std::function<void(bool recording)> report) override { _report = std::move(report); }

    void pause() override
    {
        if (_recorder)
            _recorder->pause();
        if (_levels)
            _levels->suspend();
    }

    void resume() override
    {
        if (_recorder)
            _recorder->record();
        if (_levels)
            _levels->resume();
    }

    QCoro::Task<std::optional<QString>> stop() override
    {
        if (!_recorder)
            co_return std::nullopt;
        QPointer<QMediaRecorder> recorder(_recorder);
        Completer<bool> stopped;
        QObject::connect(_recorder, &QMediaRecorder::recorderStateChanged, _recorder,
                         [stopped](QMediaRecorder::RecorderState state) mutable {
                             if (state == QMediaRecorder::StoppedState)
                                 stopped.complete(true);
                         });
        QObject::connect(_recorder, &QMediaRecorder::errorOccurred, _recorder,
                         [stopped](QMediaRecorder::Error, const QString&) mutable { stopped.complete(false); });
        QTimer::singleShot(kSettleMs, _recorder, [stopped]() mutable { stopped.complete(false); });
        _recorder->stop();
        const bool ok = co_await stopped.task();
        std::optional<QString> file;
        if (ok && recorder)
            file = recorder->actualLocation().toLocalFile();
        teardown();
        co_return file;
    }

    void abort() override { teardown(); }

    std::optional<double> levelDbfs() override
    {
        if (!_levelDevice)
            return std::nullopt;
        const QByteArray bytes = _levelDevice->readAll();
        const qsizetype samples = bytes.size() / qsizetype(sizeof(qint16));
        if (samples == 0)
            return _lastDbfs;
        int peak = 0;
        for (qsizetype i = 0; i < samples; ++i) {
            qint16 sample = 0;
            std::memcpy(&sample, bytes.constData() + i * qsizetype(sizeof(qint16)), sizeof(qint16));
            peak = std::max(peak, std::abs(int(sample)));
        }
        _lastDbfs = peak == 0 ? -160.0 : 20.0 * std::log10(double(peak) / 32768.0);
        return _lastDbfs;
    }

    ~QtAudioRecorder() override { teardown(); }

private:
    void startLevels(const QAudioDevice& device)
    {
        QAudioFormat format;
        format.setSampleRate(44100);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            return;
        _levels = new QAudioSource(device, format);
        _levelDevice = _levels->start();
    }

    void teardown()
    {
        if (_levels) {
            _levels->stop();
            _levels->deleteLater();
        }
        _levels = nullptr;
        _levelDevice = nullptr;
        _lastDbfs.reset();
        if (_recorder) {
            _recorder->disconnect();
            _recorder->deleteLater();
        }
        _recorder = nullptr;
        if (_session)
            _session->deleteLater();
        _session = nullptr;
        if (_input)
            _input->deleteLater();
        _input = nullptr;
    }

    QAudioInput* _input = nullptr;
    QMediaCaptureSession* _session = nullptr;
    QMediaRecorder* _recorder = nullptr;
    QAudioSource* _levels = nullptr;
    QIODevice* _levelDevice = nullptr;
    std::optional<double> _lastDbfs;
    std::function<void(bool)> _report;
};

} // namespace qt_audio_recorder_detail

std::unique_ptr<AudioRecorderBackend> makeQtAudioRecorder()
{
    return std::make_unique<qt_audio_recorder_detail::QtAudioRecorder>();
}

#else

std::unique_ptr<AudioRecorderBackend> makeQtAudioRecorder()
{
    return nullptr;
}

#endif

} // namespace tolvik
