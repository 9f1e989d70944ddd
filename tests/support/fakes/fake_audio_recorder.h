#pragma once

#include "services/media/audio_recording_service.h"

#include <QFile>
#include <QUrl>

#include <optional>

namespace tolvik::test {

// A microphone that writes a small fixture file where the service asks.
class FakeAudioRecorder final : public AudioRecorderBackend
{
public:
    QCoro::Task<bool> hasPermission() override { co_return permission; }
    QCoro::Task<bool> start(QString path) override
    {
        ++starts;
        if (!startWorks)
            co_return false;
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            co_return false;
        out.write(bytes);
        out.close();
        lastPath = path;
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
    std::optional<double> levelDbfs() override { return level; }

    bool permission = true;
    bool startWorks = true;
    bool stopAnswers = true;
    QByteArray bytes = QByteArray("fake-aac-audio");
    std::optional<double> level = -30.0;
    QString lastPath;
    int starts = 0;
    int pauses = 0;
    int resumes = 0;
    int aborts = 0;
};

} // namespace tolvik::test
