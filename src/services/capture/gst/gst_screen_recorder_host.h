#pragma once

#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tolvik {

class HostChannels;

// The host side of "tolvik/screen_recorder" and "tolvik/screenshare" on Linux: records the
// screen (ximagesrc on X11) and the microphone (pulsesrc) into an H.264/AAC MP4 named
// "screen_recording_<ms>.mp4" in the folder the app gives, for at most 30 minutes, and reports
// through the app's "onEvent". Refuses during a call ("IN_CALL") and where there is no screen
// or encoder ("PERMISSION_DENIED", "UNAVAILABLE").
class GstScreenRecorderHost : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        // gst-launch descriptions of the sources; an empty video source: nothing to record.
        QString videoSource;
        QString audioSource = QStringLiteral("pulsesrc");
        qint64 maxDurationMs = 30 * 60 * 1000;
        // Epoch milliseconds for the file name.
        std::function<qint64()> nowMs;
    };

    GstScreenRecorderHost(HostChannels& channels, Options options, QObject* parent = nullptr);
    ~GstScreenRecorderHost() override;

    // The sources of this desktop: ximagesrc on X11, nothing elsewhere (a Wayland session shares
    // through its portal, which this build does not record from yet).
    static Options desktopOptions(const QString& platformName);
    // Whether this GStreamer has what a recording needs (an H.264 encoder and the MP4 muxer).
    static bool canEncode();
    // Whether GStreamer has the element (initialising it on first use).
    static bool hasElement(const char* name);
    // Installs a host on `channels`, owned by the application, where the desktop has a screen to
    // record (X11); elsewhere nothing, so the app does not offer recording.
    static void install(HostChannels& channels);

    [[nodiscard]] QCoro::Task<Json> handleRecorder(QString method, Json args);
    [[nodiscard]] QCoro::Task<Json> handlePicker(QString method, Json args);

    bool isRecording() const;

private:
    struct Recording;
    void pollBus();
    void finish(bool cancelled, std::optional<QString> error);
    void report(Json event);

    HostChannels& _channels;
    Options _options;
    bool _callActive = false;
    std::unique_ptr<Recording> _recording;
    QTimer _bus;
    QTimer _limit;
    // Finished recordings the app could not be told of: path and room.
    std::vector<std::pair<QString, std::optional<QString>>> _pending;
};

} // namespace tolvik
