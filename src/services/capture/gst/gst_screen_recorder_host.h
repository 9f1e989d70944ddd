#pragma once

#include "platform/linux/recordable_desktop.h"
#include "platform/linux/screen_cast_portal.h"
#include "core/media/recordable_display.h"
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

// The host side of "tolvik/screen_recorder" and "tolvik/screenshare" on Linux: records one
// screen and the microphone (pulsesrc) into an H.264/AAC MP4 named "screen_recording_<ms>.mp4"
// in the folder the app gives, for at most 30 minutes, and reports through the app's "onEvent".
// On X11 the picker is a choice of screen (none when there is one) read by ximagesrc; on Wayland
// the picker is the desktop portal's own dialog and its PipeWire stream is read by pipewiresrc.
// Refuses during a call ("IN_CALL") and where there is no screen or encoder
// ("PERMISSION_DENIED", "UNAVAILABLE").
class GstScreenRecorderHost : public QObject
{
    Q_OBJECT

public:
    using Desktop = RecordableDesktop;

    struct Options
    {
        Desktop desktop = Desktop::none;
        // A fixed gst-launch description of the screen source (tests); empty: the desktop's.
        QString videoSource;
        // X11: the screens there are, and the chooser shown when there are several (without
        // one, the first screen is recorded).
        std::function<QList<RecordableDisplay>()> displays;
        RecordableDisplayChooser chooseDisplay;
        // Wayland: the portal a pick goes through, and what reads its stream (pipewiresrc on
        // its remote unless a test says otherwise).
        std::function<std::unique_ptr<ScreenCastSource>()> screenCast;
        std::function<QString(const ScreenCastStream&)> portalSource;
        QString audioSource = QStringLiteral("pulsesrc");
        qint64 maxDurationMs = 30 * 60 * 1000;
        // Epoch milliseconds for the file name.
        std::function<qint64()> nowMs;
    };

    GstScreenRecorderHost(HostChannels& channels, Options options, QObject* parent = nullptr);
    ~GstScreenRecorderHost() override;

    // Which desktop this is: a Wayland session (by its platform plugin or XDG_SESSION_TYPE, so
    // that XWayland does not record a black root window), X11, or none at all (offscreen).
    static Desktop desktopOf(const QString& platformName, const QString& sessionType);
    // The sources of this desktop: the screens of X11, the session bus's portal on Wayland.
    static Options desktopOptions(Desktop desktop);
    // The screens Qt knows, in device pixels, with small pictures for the chooser.
    static QList<RecordableDisplay> screens();
    // Reads the portal's stream through pipewiresrc.
    static QString pipeWireSource(const ScreenCastStream& stream);
    // Whether this GStreamer has what a recording needs (an H.264 encoder and the MP4 muxer).
    static bool canEncode();
    // Whether GStreamer has the element (initialising it on first use).
    static bool hasElement(const char* name);
    // Installs a host on `channels`, owned by the application, where the desktop has a screen to
    // record (X11, Wayland); elsewhere nothing, so the app does not offer recording. `chooser`
    // asks which screen when X11 has several.
    static void install(HostChannels& channels, RecordableDisplayChooser chooser = {});

    [[nodiscard]] QCoro::Task<Json> handleRecorder(QString method, Json args);
    [[nodiscard]] QCoro::Task<Json> handlePicker(QString method, Json args);

    bool isRecording() const;

private:
    struct Recording;
    struct HeldPick;
    [[nodiscard]] QCoro::Task<Json> pickPortal();
    QString x11Source(const Json& args);
    void dropHeldPick();
    void pollBus();
    void finish(bool cancelled, std::optional<QString> error);
    void report(Json event);

    HostChannels& _channels;
    Options _options;
    bool _callActive = false;
    std::unique_ptr<Recording> _recording;
    // The portal share the last pick started, until a start records from it.
    std::unique_ptr<HeldPick> _held;
    // A pick no start follows ends on its own, so the desktop's sharing sign does not stay on.
    QTimer _heldExpiry;
    std::unique_ptr<ScreenCastSource> _screenCast;
    // The screens the last X11 pick chose among, so the index means what the user saw.
    QList<RecordableDisplay> _displays;
    QTimer _bus;
    QTimer _limit;
    // Finished recordings the app could not be told of: path and room.
    std::vector<std::pair<QString, std::optional<QString>>> _pending;
};

} // namespace tolvik
