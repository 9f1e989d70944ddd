#include "services/capture/gst/gst_capture_engine_host.h"

#include "platform/host_channels.h"
#include "platform/linux/linux_capture_host.h"
#include "services/capture/gst/gst_screen_recorder_host.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"

#include <gst/gst.h>

#include <QDBusConnection>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

constexpr const char* kCaptureFramePattern = "frame_*.jpg";
constexpr const char* kCaptureAudioPattern = "audio_*.ogg";
constexpr qint64 kCaptureMiB = 1024 * 1024;

bool captureGstReady()
{
    return gst_is_initialized() || gst_init_check(nullptr, nullptr, nullptr);
}

// The number in "frame_<n>.jpg" or "audio_<n>.ogg"; -1 for any other name.
qint64 captureFileIndex(const QString& name)
{
    const qsizetype underscore = name.indexOf(QLatin1Char('_'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (underscore < 0 || dot <= underscore + 1)
        return -1;
    bool number = false;
    const qint64 index = name.mid(underscore + 1, dot - underscore - 1).toLongLong(&number);
    return number ? index : -1;
}

// The index after the highest one there: a new capture never writes over an older file.
qint64 captureNextIndex(const QDir& folder, const char* pattern)
{
    qint64 next = 0;
    for (const QString& name : folder.entryList({QString::fromLatin1(pattern)}, QDir::Files))
        next = std::max(next, captureFileIndex(name) + 1);
    return next;
}

QFileInfoList captureFiles(const QString& folder)
{
    return QDir(folder).entryInfoList({QString::fromLatin1(kCaptureFramePattern), QString::fromLatin1(kCaptureAudioPattern)},
                                      QDir::Files | QDir::NoSymLinks);
}

void captureSetIfThere(GstElement* element, const char* property, qint64 value)
{
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), property))
        g_object_set(element, property, static_cast<gint>(value), nullptr);
}

} // namespace

struct GstCaptureEngineHost::Pipeline
{
    GstElement* pipeline = nullptr;

    ~Pipeline()
    {
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
    }
};

GstCaptureEngineHost::GstCaptureEngineHost(HostChannels& channels, Options options, QObject* parent)
    : QObject(parent), _channels(channels), _options(std::move(options))
{
    if (_options.folder.isEmpty())
        _options.folder = defaultFolder();
    _bus.setInterval(100);
    connect(&_bus, &QTimer::timeout, this, &GstCaptureEngineHost::pollBus);
    _prune.setInterval(std::max(100, _options.pruneIntervalMs));
    connect(&_prune, &QTimer::timeout, this,
            [this] { prune(_options.folder, _config.maxStorageMB * kCaptureMiB); });
}

GstCaptureEngineHost::~GstCaptureEngineHost()
{
    stopPipeline();
}

QString GstCaptureEngineHost::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/CaptureEngine");
}

void GstCaptureEngineHost::install(HostChannels& channels)
{
    const auto desktop = currentRecordableDesktop();
    if (desktop == GstScreenRecorderHost::Desktop::none)
        return; // the permission-only handler answers no
    Options options;
    options.wayland = desktop == GstScreenRecorderHost::Desktop::wayland;
    if (options.wayland)
        options.screenCast = [] { return std::make_unique<DesktopScreenCast>(QDBusConnection::sessionBus()); };
    else
        options.frameSource = QStringLiteral("ximagesrc use-damage=false");
    options.rateAtSource = !options.wayland;
    QPointer<GstCaptureEngineHost> host = new GstCaptureEngineHost(channels, std::move(options), qApp);
    const QString channel = QString::fromLatin1(LinuxCaptureHost::kChannel);
    channels.setHandler(channel, [host, channel](QString method, Json args) -> QCoro::Task<Json> {
        if (!host)
            throw HostChannelNotImplementedError(channel, method);
        co_return co_await host->handle(std::move(method), std::move(args));
    });
}

bool GstCaptureEngineHost::isCapturing() const
{
    return _capturing;
}

CaptureStorageStats GstCaptureEngineHost::measure(const QString& folder, qint64 maxMB)
{
    CaptureStorageStats stats;
    stats.maxMB = maxMB;
    qint64 bytes = 0;
    std::optional<qint64> oldest;
    for (const QFileInfo& file : captureFiles(folder)) {
        bytes += file.size();
        if (file.fileName().startsWith(QLatin1String("frame_")))
            ++stats.frameCount;
        else
            ++stats.audioSegmentCount;
        const qint64 modified = file.lastModified().toMSecsSinceEpoch();
        oldest = oldest ? std::min(*oldest, modified) : modified;
    }
    stats.usedMB = bytes / kCaptureMiB;
    stats.oldestDate = oldest;
    return stats;
}

void GstCaptureEngineHost::prune(const QString& folder, qint64 maxBytes)
{
    QFileInfoList files = captureFiles(folder);
    qint64 total = 0;
    for (const QFileInfo& file : std::as_const(files))
        total += file.size();
    if (total <= maxBytes)
        return;
    // Oldest first; within one kind the index breaks ties of a coarse clock.
    std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const qint64 left = a.lastModified().toMSecsSinceEpoch();
        const qint64 right = b.lastModified().toMSecsSinceEpoch();
        if (left != right)
            return left < right;
        return captureFileIndex(a.fileName()) < captureFileIndex(b.fileName());
    });
    QString newestFrame;
    QString newestAudio;
    for (const QFileInfo& file : std::as_const(files))
        (file.fileName().startsWith(QLatin1String("frame_")) ? newestFrame : newestAudio) = file.fileName();
    for (const QFileInfo& file : std::as_const(files)) {
        if (total <= maxBytes)
            break;
        if (file.fileName() == newestFrame || file.fileName() == newestAudio)
            continue;
        if (QFile::remove(file.filePath()))
            total -= file.size();
    }
}

QCoro::Task<Json> GstCaptureEngineHost::handle(QString method, Json args)
{
    const Json config = args.is_object() ? args : Json::object();
    const auto number = [&config](const char* key) -> std::optional<double> {
        const auto value = config.find(key);
        return value != config.end() && value->is_number() ? std::optional<double>(value->get<double>()) : std::nullopt;
    };
    const auto flag = [&config](const char* key, bool fallback) {
        const auto value = config.find(key);
        return value != config.end() && value->is_boolean() ? value->get<bool>() : fallback;
    };
    if (method == QLatin1String("checkPermission") || method == QLatin1String("requestPermission"))
        co_return Json(_options.permission ? _options.permission()
                                           : LinuxCaptureHost::captureAvailable(QGuiApplication::platformName()));
    if (method == QLatin1String("startCapture")) {
        Config next;
        next.fps = number("fps").value_or(1.0);
        next.jpegQuality = number("jpegQuality").value_or(CaptureEngineService::kJpegQuality);
        next.maxStorageMB = static_cast<qint64>(number("maxStorageMB").value_or(10240));
        next.systemAudio = flag("systemAudio", true);
        next.micAudio = flag("micAudio", false);
        co_return Json(co_await start(next));
    }
    if (method == QLatin1String("stopCapture")) {
        const bool was = _capturing;
        stopPipeline();
        if (was)
            report("idle");
        co_return Json(true);
    }
    if (method == QLatin1String("updateConfig")) {
        Config next = _config;
        if (const auto fps = number("fps"))
            next.fps = *fps;
        if (const auto limit = number("maxStorageMB"))
            next.maxStorageMB = static_cast<qint64>(*limit);
        if (next.fps <= 0 || next.maxStorageMB < 1)
            co_return Json(false);
        const bool rateChanged = next.fps != _config.fps;
        _config = next;
        prune(_options.folder, _config.maxStorageMB * kCaptureMiB);
        // A new rate needs a new pipeline; the limit is only the pruner's.
        if (_capturing && rateChanged && !build()) {
            stopPipeline();
            report("error");
            co_return Json(false);
        }
        co_return Json(true);
    }
    if (method == QLatin1String("setAudioCaptureEnabled")) {
        _config.systemAudio = flag("systemAudio", _config.systemAudio);
        _config.micAudio = flag("micAudio", false);
        if (_capturing) {
            if (!build()) {
                stopPipeline();
                report("error");
                co_return Json(false);
            }
            report("recording");
        }
        co_return Json(true);
    }
    if (method == QLatin1String("getStorageStats")) {
        const CaptureStorageStats stats = measure(_options.folder, _config.maxStorageMB);
        Json answer{{"usedMB", stats.usedMB},
                    {"maxMB", stats.maxMB},
                    {"frameCount", stats.frameCount},
                    {"audioSegmentCount", stats.audioSegmentCount}};
        if (stats.oldestDate)
            answer["oldestDate"] = *stats.oldestDate;
        co_return answer;
    }
    if (method == QLatin1String("deleteAllData")) {
        // The files being written go too: the capture goes on into fresh ones.
        const bool was = _capturing;
        _pipeline.reset();
        bool deleted = true;
        for (const QFileInfo& file : captureFiles(_options.folder))
            deleted = QFile::remove(file.filePath()) && deleted;
        if (was && !build()) {
            stopPipeline();
            report("error");
        }
        co_return Json(deleted);
    }
    throw HostChannelNotImplementedError(QString::fromLatin1(LinuxCaptureHost::kChannel), method);
}

QCoro::Task<bool> GstCaptureEngineHost::start(Config config)
{
    if (_capturing)
        co_return true;
    if (config.fps <= 0 || config.maxStorageMB < 1 || !captureGstReady())
        co_return false;
    if (_options.permission && !_options.permission())
        co_return false;
    // Only the user may read what was captured of their screen and sound.
    if (!QDir().mkpath(_options.folder)
        || !QFile::setPermissions(_options.folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        logWarning("capture", QStringLiteral("the capture folder could not be made private"));
        co_return false;
    }
    if (_options.wayland && _options.frameSource.isEmpty()) {
        // The portal's dialog is where the user consents; a cancel is a start that did not happen.
        if (!_screenCast && _options.screenCast)
            _screenCast = _options.screenCast();
        if (!_screenCast)
            co_return false;
        QPointer<GstCaptureEngineHost> self(this);
        ScreenCastPick pick;
        try {
            pick = co_await _screenCast->pick();
        } catch (...) {
            logCaughtFailure(logCategory("capture"), "asking the portal for the screen");
            co_return false;
        }
        if (!self)
            co_return false;
        if (pick.outcome != ScreenCastPick::Outcome::started)
            co_return false;
        if (!pick.stream.isPipeWireRemote()) {
            _screenCast->close(pick.sessionHandle);
            co_return false;
        }
        _pick = std::move(pick);
    }
    _config = config;
    prune(_options.folder, _config.maxStorageMB * kCaptureMiB);
    if (!build()) {
        stopPipeline();
        co_return false;
    }
    _capturing = true;
    _bus.start();
    _prune.start();
    report("recording");
    co_return true;
}

bool GstCaptureEngineHost::build()
{
    _pipeline.reset();
    QString frames = _options.frameSource;
    if (frames.isEmpty() && _pick.outcome == ScreenCastPick::Outcome::started)
        frames = GstScreenRecorderHost::pipeWireSource(_pick.stream);
    if (frames.isEmpty())
        return false;
    gint numerator = 1;
    gint denominator = 1;
    gst_util_double_to_fraction(_config.fps, &numerator, &denominator);
    const int quality = std::clamp(int(std::lround(_config.jpegQuality * 100)), 1, 100);
    // Only this host's own texts and numbers reach the description; the folder is set as a
    // property below.
    if (_options.rateAtSource)
        frames += QStringLiteral(" ! capsfilter caps=\"video/x-raw,framerate=%1/%2\"").arg(numerator).arg(denominator);
    QString description = frames
                          + QStringLiteral(" ! queue leaky=downstream max-size-buffers=2 ! videoconvert ! videorate ! "
                                           "video/x-raw,framerate=%1/%2 ! jpegenc quality=%3 ! multifilesink name=frames")
                                .arg(numerator)
                                .arg(denominator)
                                .arg(quality);
    QStringList audio;
    if (_config.systemAudio && !_options.systemAudioSource.isEmpty())
        audio << _options.systemAudioSource;
    if (_config.micAudio && !_options.micAudioSource.isEmpty())
        audio << _options.micAudioSource;
    // The muxer's pad is named: linked by caps alone, splitmuxsink offers its video pad.
    const QString segments =
        QStringLiteral("opusenc ! audio.audio_%u splitmuxsink name=audio muxer-factory=oggmux max-size-time=%1")
            .arg(_options.audioSegmentMs * GST_MSECOND);
    if (audio.size() == 1) {
        description += QStringLiteral(" ") + audio[0] + QStringLiteral(" ! queue ! audioconvert ! audioresample ! ") + segments;
    } else if (audio.size() == 2) {
        description += QStringLiteral(" audiomixer name=mix ! audioconvert ! ") + segments;
        for (const QString& source : std::as_const(audio))
            description += QStringLiteral(" ") + source + QStringLiteral(" ! queue ! audioconvert ! audioresample ! mix.");
    }
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (error) {
        logWarning("capture", QStringLiteral("the capture pipeline could not be made: ") + QString::fromUtf8(error->message));
        g_error_free(error);
        if (pipeline)
            gst_object_unref(pipeline);
        return false;
    }
    auto made = std::make_unique<Pipeline>();
    made->pipeline = pipeline;
    const QDir folder(_options.folder);
    if (GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "frames")) {
        g_object_set(sink, "location", QFile::encodeName(folder.filePath(QStringLiteral("frame_%010d.jpg"))).constData(),
                     nullptr);
        captureSetIfThere(sink, "index", captureNextIndex(folder, kCaptureFramePattern));
        gst_object_unref(sink);
    }
    if (GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "audio")) {
        g_object_set(sink, "location", QFile::encodeName(folder.filePath(QStringLiteral("audio_%010d.ogg"))).constData(),
                     nullptr);
        captureSetIfThere(sink, "start-index", captureNextIndex(folder, kCaptureAudioPattern));
        gst_object_unref(sink);
    }
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        return false;
    _pipeline = std::move(made);
    return true;
}

void GstCaptureEngineHost::stopPipeline()
{
    if (_pipeline) {
        // The open audio segment ends cleanly; a stuck source is not waited on for long.
        gst_element_send_event(_pipeline->pipeline, gst_event_new_eos());
        GstBus* bus = gst_element_get_bus(_pipeline->pipeline);
        if (GstMessage* message = gst_bus_timed_pop_filtered(bus, 500 * GST_MSECOND,
                                                              GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)))
            gst_message_unref(message);
        gst_object_unref(bus);
    }
    _pipeline.reset();
    _capturing = false;
    _bus.stop();
    _prune.stop();
    if (_screenCast && !_pick.sessionHandle.isEmpty())
        _screenCast->close(_pick.sessionHandle);
    _pick = ScreenCastPick{};
}

void GstCaptureEngineHost::pollBus()
{
    if (!_pipeline)
        return;
    GstBus* bus = gst_element_get_bus(_pipeline->pipeline);
    GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
    gst_object_unref(bus);
    if (!message)
        return;
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("Capture failed.");
    if (error)
        g_error_free(error);
    gst_message_unref(message);
    stopPipeline();
    report("error");
    spawn([](HostChannels& channels, Json sent) -> QCoro::Task<void> {
        co_await channels.callApp(QString::fromLatin1(LinuxCaptureHost::kChannel), QStringLiteral("onError"), std::move(sent));
    }(_channels, Json{{"message", text.toStdString()}}), "capture engine error");
}

void GstCaptureEngineHost::report(const char* state)
{
    const bool running = std::string_view(state) == "recording";
    Json sent{{"state", state},
              {"screenActive", running},
              {"audioActive", running && (_config.systemAudio || _config.micAudio)}};
    spawn([](HostChannels& channels, Json event) -> QCoro::Task<void> {
        co_await channels.callApp(QString::fromLatin1(LinuxCaptureHost::kChannel), QStringLiteral("onStateChanged"),
                                  std::move(event));
    }(_channels, std::move(sent)), "capture engine state");
}

} // namespace tolvik
