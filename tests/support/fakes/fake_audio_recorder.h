#pragma once

#include "services/media/audio_recording_service.h"
#include "utils/async/completer.h"

#include <QFile>
#include <QUrl>

#include <optional>
#include <stdexcept>

namespace tolvik::test {

// A microphone that writes a small fixture file where the service asks.
class FakeAudioRecorder final : public AudioRecorderBackend
{
public:
    QCoro::Task<bool> hasPermission() override { co_return permission; }
    QCoro::Task<bool> start(QString path) override
    {
        ++starts;
        if (startThrows)
            throw std::runtime_error("no audio source");
        // A refused microphone fails the start, as on a platform that enforces it.
        if (!startWorks || !permission)
            co_return false;
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            co_return false;
        out.write(bytes);
        out.close();
        lastPath = path;
        if (failAfterWriting)
            co_return false;
        if (startGate) {
            const Completer<bool> gate = *startGate;
            co_return co_await gate.task();
        }
        co_return true;
    }
    void pause() override { ++pauses; }
    void resume() override { ++resumes; }
    QCoro::Task<std::optional<QString>> stop() override
    {
        if (!stopAnswers)
            co_return std::nullopt;
        // The platform recorder answers an address; the service gives a path.
        co_return QUrl::fromLocalFile(lastPath).toString();
    }
    void abort() override { ++aborts; }
    void watchState(std::function<void(bool)> report) override { _report = std::move(report); }
    // The device paused or resumed the recording by itself.
    void report(bool recording)
    {
        if (_report)
            _report(recording);
    }
    std::optional<double> levelDbfs() override { return level; }

    bool permission = true;
    bool startWorks = true;
    // The start throws, as a device that cannot be opened does.
    bool startThrows = false;
    // Fails the start once the file is begun (an encoder that gives up).
    bool failAfterWriting = false;
    // Holds the start until the test completes it.
    std::optional<Completer<bool>> startGate;
    bool stopAnswers = true;
    QByteArray bytes = QByteArray("fake-aac-audio");
    std::optional<double> level = -30.0;
    QString lastPath;
    int starts = 0;
    int pauses = 0;
    int resumes = 0;
    int aborts = 0;

private:
    std::function<void(bool)> _report;
};

} // namespace tolvik::test
