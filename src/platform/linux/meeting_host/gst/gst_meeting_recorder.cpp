#include "platform/linux/meeting_host/gst/gst_meeting_recorder.h"

#include "utils/async/completer.h"
#include "utils/async/cpu_pool.h"
#include "utils/logging/logging.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvik {

// Control threads still taking a pipeline down, so the recorder can let them end before the
// process does.
struct GstMeetingRecorder::Teardowns
{
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
};

namespace {

constexpr int kChunkBytes = 3200; // 100 ms of 16 kHz mono S16LE
// The level only tells that audio flows and, over a minute, whether the system track is silent:
// two reports a second are plenty, and each one is a wake-up of the main thread.
constexpr qint64 kLevelIntervalNs = 500'000'000;
// Speech in mono at 24 kHz: 64 kb/s leaves it clear, where the encoders' 128 kb/s default is
// meant for music in stereo.
constexpr int kAacBitrate = 64'000;

void gstMeetingInit()
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
}

bool gstMeetingHasElements(std::initializer_list<const char*> names)
{
    gstMeetingInit();
    for (const char* name : names) {
        GstElementFactory* factory = gst_element_factory_find(name);
        if (!factory)
            return false;
        gst_object_unref(factory);
    }
    return true;
}

// The AAC encoder to use: the one asked for when installed, else the best installed. voaacenc
// takes a third less of a core than libav's, and it spares the process libav's codecs (some
// 40 MB resident once that plug-in loads).
QString gstMeetingEncoder(const QString& wanted)
{
    if (!wanted.isEmpty())
        return gstMeetingHasElements({qPrintable(wanted)}) ? wanted : QString();
    for (const char* name : {"voaacenc", "avenc_aac"})
        if (gstMeetingHasElements({name}))
            return QString::fromLatin1(name);
    return {};
}

// voaacenc takes the branch's samples as they are; libav's encoder wants floats, and its fast
// coder is enough for speech.
QString gstMeetingEncoderText(const QString& encoder, const QString& track)
{
    if (encoder == u"voaacenc")
        return QStringLiteral("voaacenc name=encoder_%1 bitrate=%2").arg(track).arg(kAacBitrate);
    return QStringLiteral("audioconvert ! %1 name=encoder_%2 aac-coder=fast bitrate=%3")
        .arg(encoder, track)
        .arg(kAacBitrate);
}

// The file sink writes each fragment as it comes: with its default 64 KB of buffering a crash lost
// the last seconds the fragments were meant to keep. Voices need neither stereo nor 48 kHz: 24 kHz
// mono keeps speech whole (up to 12 kHz) for a quarter of the encoder's work, and a sound server
// hands that rate over itself. The samples are S16LE from the first conversion on, what the
// encoder and the live chunks want, so each side of the tee converts at most once. The valve sits
// before the live side's queue: while live audio is off nothing crosses to that thread.
QString gstMeetingBranch(const QString& source, const QString& track, const QString& encoder, int fragmentMs)
{
    return QStringLiteral(
               "%1 ! audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=24000,channels=1 ! "
               "level name=level_%2 interval=%3 post-messages=true ! volume name=volume_%2 ! tee name=tee_%2 "
               "tee_%2. ! queue ! %4 ! mp4mux fragment-duration=%5 streamable=true ! filesink name=file_%2 buffer-mode=unbuffered "
               "tee_%2. ! valve name=valve_%2 drop=true drop-mode=forward-sticky-events ! queue leaky=downstream ! audioresample ! "
               "audio/x-raw,format=S16LE,rate=16000,channels=1 ! appsink name=live_%2 sync=false async=false "
               "max-buffers=100 drop=true ")
        .arg(source, track)
        .arg(kLevelIntervalNs)
        .arg(gstMeetingEncoderText(encoder, track))
        .arg(fragmentMs);
}

// The loudest channel of a "level" message, in dB.
double gstMeetingPeak(const GstStructure* structure)
{
    double peak = -std::numeric_limits<double>::infinity();
    const GValue* value = gst_structure_get_value(structure, "peak");
    if (!value || !G_VALUE_HOLDS_BOXED(value))
        return peak;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const auto* channels = static_cast<const GValueArray*>(g_value_get_boxed(value));
    for (guint i = 0; channels && i < channels->n_values; ++i)
        peak = std::max(peak, g_value_get_double(&channels->values[i]));
    G_GNUC_END_IGNORE_DEPRECATIONS
    // level floors digital silence at -350 dB.
    return peak <= -349.9 ? -std::numeric_limits<double>::infinity() : peak;
}

class GstMeetingRecording;

// What the streaming and control threads share with a recording. They never touch the recording
// itself: they queue work to the main thread, which runs it only while `owner` is set (it is
// cleared, on the main thread, when the recording goes).
struct GstMeetingBridge
{
    GstMeetingRecording* owner = nullptr;
};
using GstMeetingBridgePtr = std::shared_ptr<GstMeetingBridge>;

void gstMeetingPost(const GstMeetingBridgePtr& bridge, std::function<void(GstMeetingRecording&)> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [bridge, work = std::move(work)] {
            if (bridge->owner)
                work(*bridge->owner);
        },
        Qt::QueuedConnection);
}

// One live track's appsink: its chunk remainder belongs to that sink's streaming thread.
struct GstMeetingLiveSink
{
    GstMeetingBridgePtr bridge;
    QString track;
    QByteArray pending;
};

// A pipeline's state changes, in order, on a thread of its own: a source opening its device
// (pulsesrc waiting for the sound server) or a pipeline going down may block, and neither may
// hold up the main thread. The thread ends after taking the pipeline down.
class GstMeetingControl
{
public:
    enum class Step { Play, Eos, Down };

    static std::shared_ptr<GstMeetingControl> launch(GstElement* pipeline, GstMeetingBridgePtr bridge, int settleMs,
                                                     std::shared_ptr<GstMeetingRecorder::Teardowns> teardowns)
    {
        auto control =
            std::shared_ptr<GstMeetingControl>(new GstMeetingControl(pipeline, std::move(bridge), settleMs));
        {
            std::lock_guard lock(teardowns->mutex);
            ++teardowns->running;
        }
        std::thread([control, teardowns] {
            control->run();
            std::lock_guard lock(teardowns->mutex);
            --teardowns->running;
            teardowns->changed.notify_all();
        }).detach();
        return control;
    }

    ~GstMeetingControl() = default;
    GstMeetingControl(const GstMeetingControl&) = delete;
    GstMeetingControl& operator=(const GstMeetingControl&) = delete;

    void post(Step step)
    {
        std::lock_guard lock(_mutex);
        _steps.push_back(step);
        _wake.notify_one();
    }

private:
    GstMeetingControl(GstElement* pipeline, GstMeetingBridgePtr bridge, int settleMs)
        : _pipeline(pipeline)
        , _bridge(std::move(bridge))
        , _settleMs(settleMs)
    {
    }

    void run();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Step> _steps;
    GstElement* _pipeline; // owned: unreffed once down
    GstMeetingBridgePtr _bridge;
    const int _settleMs; // how long an EOS waits for the pipeline to reach PLAYING
};

class GstMeetingRecording final : public MeetingRecording
{
public:
    GstMeetingRecording(GstElement* pipeline, QStringList tracks, MeetingRecordingEvents events,
                        const GstMeetingRecorder::Options& options,
                        std::shared_ptr<GstMeetingRecorder::Teardowns> teardowns)
        : _bridge(std::make_shared<GstMeetingBridge>())
        , _tracks(std::move(tracks))
        , _events(std::move(events))
        , _silentIntervalsToWarn(std::max(1, options.noAudioMs / int(kLevelIntervalNs / 1'000'000)))
        , _silenceDb(options.silenceDb)
        , _eosTimeoutMs(std::max(1, options.eosTimeoutMs))
    {
        _bridge->owner = this;
        GstBus* bus = gst_element_get_bus(pipeline);
        gst_bus_set_sync_handler(bus, &GstMeetingRecording::onBus, new GstMeetingBridgePtr(_bridge),
                                 [](gpointer data) { delete static_cast<GstMeetingBridgePtr*>(data); });
        gst_object_unref(bus);
        for (const QString& track : _tracks) {
            if (GstElement* volume = gst_bin_get_by_name(GST_BIN(pipeline), qPrintable(QStringLiteral("volume_") + track)))
                _volumes.push_back(volume);
            if (GstElement* valve = gst_bin_get_by_name(GST_BIN(pipeline), qPrintable(QStringLiteral("valve_") + track)))
                _valves.push_back(valve);
            GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), qPrintable(QStringLiteral("live_") + track));
            if (!sink)
                continue;
            GstAppSinkCallbacks callbacks{};
            callbacks.new_sample = &GstMeetingRecording::onSample;
            gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new GstMeetingLiveSink{_bridge, track, {}},
                                       [](gpointer data) { delete static_cast<GstMeetingLiveSink*>(data); });
            gst_object_unref(sink);
        }
        _deadline.setSingleShot(true);
        QObject::connect(&_deadline, &QTimer::timeout, &_deadline, [this] { onDeadline(); });
        _control = GstMeetingControl::launch(pipeline, _bridge, _eosTimeoutMs, std::move(teardowns));
        _control->post(GstMeetingControl::Step::Play);
    }

    ~GstMeetingRecording() override
    {
        // Without an EOS first the files end where they are, as after a crash.
        _bridge->owner = nullptr;
        takeDown();
        for (GstElement* element : _volumes)
            gst_object_unref(element);
        for (GstElement* element : _valves)
            gst_object_unref(element);
        finish();
    }

    QCoro::Task<void> stop() override
    {
        // A pipeline already going down (a failure) has nothing to end: the stop waits for it,
        // as long as a stop may.
        if (!_finished && !_eosSent && !_downPosted) {
            _eosSent = true;
            _control->post(GstMeetingControl::Step::Eos);
            _deadline.start(_eosTimeoutMs);
        } else if (!_finished && !_deadline.isActive()) {
            _deadline.start(_eosTimeoutMs);
        }
        const Completer<void> done = _done;
        co_await done.task();
    }

    void setMuted(bool muted) override
    {
        for (GstElement* volume : _volumes)
            g_object_set(volume, "mute", gboolean(muted), nullptr);
    }

    void setLiveAudio(bool enabled) override
    {
        _live = enabled;
        for (GstElement* valve : _valves)
            g_object_set(valve, "drop", gboolean(!enabled), nullptr);
    }

    // The control thread's news, on the main thread.
    void onPlayFailed()
    {
        logWarning("meeting_host", QStringLiteral("the recording pipeline did not start"));
        if (!_finished && _events.problem)
            _events.problem(QStringLiteral("mic_unavailable"));
        takeDown();
    }

    // Stopped before it ever played: there is nothing to end properly.
    void onNeverPlayed()
    {
        logWarning("meeting_host", QStringLiteral("the recording stopped before it played"));
        takeDown();
    }

    void onDown()
    {
        _down = true;
        finish();
    }

private:
    // The pipeline goes to NULL (once); the files are complete when an EOS went through first.
    void takeDown()
    {
        if (_downPosted)
            return;
        _downPosted = true;
        _control->post(GstMeetingControl::Step::Down);
    }

    // Nothing ended the files in time: the pipeline is cut where it is (what the fragments hold
    // stays playable), and if even that does not finish in time the stop ends without it.
    void onDeadline()
    {
        if (_finished)
            return;
        if (!_downPosted) {
            logWarning("meeting_host", QStringLiteral("the recording did not end in %1 ms: cutting it").arg(_eosTimeoutMs));
            takeDown();
            _deadline.start(_eosTimeoutMs);
            return;
        }
        logWarning("meeting_host", QStringLiteral("the recording pipeline did not stop in time"));
        finish();
    }

    // Main thread. Waiters resume on a later turn: the one that owns this recording may delete it.
    void finish()
    {
        if (_finished)
            return;
        _finished = true;
        _deadline.stop();
        // Only stop() waits on it: without one there is nobody to resume.
        if (_eosSent)
            detail::postToCurrentThread([done = _done]() mutable { done.complete(); });
        else
            _done.complete();
    }

    void onEos() { takeDown(); }

    void onLevel(const QString& track, double peak)
    {
        if (_finished)
            return;
        if (!_connected) {
            _connected = true;
            if (_events.connected)
                _events.connected();
        }
        if (track != u"system" || _noAudioWarned)
            return;
        _silentIntervals = peak < _silenceDb ? _silentIntervals + 1 : 0;
        if (_silentIntervals >= _silentIntervalsToWarn) {
            _noAudioWarned = true;
            if (_events.noAudio)
                _events.noAudio();
        }
    }

    void onError(const QString& source, const QString& text, bool diskFull)
    {
        logWarning("meeting_host", QStringLiteral("recording failed in %1: %2").arg(source, text));
        // Down before the owner hears: a stop it asks for at once finds nothing left to end.
        takeDown();
        if (!_finished && !_problemSent && _events.problem) {
            _problemSent = true;
            // A full disk is the person's to free, not a missing encoder.
            _events.problem(diskFull ? QStringLiteral("disk_full")
                            : source.startsWith(u"file_") || source.startsWith(u"encoder_")
                                ? QStringLiteral("encoder_missing")
                                : QStringLiteral("mic_unavailable"));
        }
    }

    void onChunk(const QString& track, const QByteArray& chunk)
    {
        if (_live && !_finished && _events.live)
            _events.live(track, chunk);
    }

    // Streaming and control threads: copy what is needed and queue it to the main thread.
    static GstBusSyncReply onBus(GstBus*, GstMessage* message, gpointer data)
    {
        const GstMeetingBridgePtr& bridge = *static_cast<GstMeetingBridgePtr*>(data);
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ELEMENT: {
            const GstStructure* structure = gst_message_get_structure(message);
            if (structure && gst_structure_has_name(structure, "level")) {
                const QString name = QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message)));
                const double peak = gstMeetingPeak(structure);
                gstMeetingPost(bridge, [track = name.mid(6), peak](GstMeetingRecording& self) { self.onLevel(track, peak); });
            }
            break;
        }
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            const QString text = error ? QString::fromUtf8(error->message) : QString();
            const bool diskFull =
                error && error->domain == GST_RESOURCE_ERROR && error->code == GST_RESOURCE_ERROR_NO_SPACE_LEFT;
            g_clear_error(&error);
            const QString source = QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message)));
            gstMeetingPost(bridge,
                           [source, text, diskFull](GstMeetingRecording& self) { self.onError(source, text, diskFull); });
            break;
        }
        case GST_MESSAGE_EOS:
            gstMeetingPost(bridge, [](GstMeetingRecording& self) { self.onEos(); });
            break;
        default:
            break;
        }
        gst_message_unref(message);
        return GST_BUS_DROP;
    }

    static GstFlowReturn onSample(GstAppSink* sink, gpointer data)
    {
        auto* live = static_cast<GstMeetingLiveSink*>(data);
        GstSample* sample = gst_app_sink_pull_sample(sink);
        if (!sample)
            return GST_FLOW_OK;
        if (GstBuffer* buffer = gst_sample_get_buffer(sample)) {
            GstMapInfo map;
            if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                live->pending.append(reinterpret_cast<const char*>(map.data), qsizetype(map.size));
                gst_buffer_unmap(buffer, &map);
            }
        }
        gst_sample_unref(sample);
        while (live->pending.size() >= kChunkBytes) {
            QByteArray chunk = live->pending.left(kChunkBytes);
            live->pending.remove(0, kChunkBytes);
            gstMeetingPost(live->bridge, [track = live->track, chunk](GstMeetingRecording& self) { self.onChunk(track, chunk); });
        }
        return GST_FLOW_OK;
    }

    GstMeetingBridgePtr _bridge;
    std::shared_ptr<GstMeetingControl> _control;
    QStringList _tracks;
    MeetingRecordingEvents _events;
    std::vector<GstElement*> _volumes;
    std::vector<GstElement*> _valves;
    QTimer _deadline;
    Completer<void> _done;
    const int _silentIntervalsToWarn;
    const double _silenceDb;
    const int _eosTimeoutMs;
    int _silentIntervals = 0;
    bool _connected = false;
    bool _noAudioWarned = false;
    bool _problemSent = false;
    bool _live = false;
    bool _eosSent = false;
    bool _downPosted = false;
    bool _down = false;
    bool _finished = false;
};

void GstMeetingControl::run()
{
    for (;;) {
        Step step;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return !_steps.empty(); });
            step = _steps.front();
            _steps.pop_front();
        }
        switch (step) {
        case Step::Play:
            if (gst_element_set_state(_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
                gstMeetingPost(_bridge, [](GstMeetingRecording& self) { self.onPlayFailed(); });
            break;
        case Step::Eos: {
            // Only once the pipeline plays. Sending EOS holds the pipeline's state lock while each
            // source waits for its streaming thread; before PLAYING that thread can be stuck
            // behind a prerolled sink that waits for the very state change the lock holds back,
            // and nothing moves again.
            GstState current = GST_STATE_VOID_PENDING;
            GstState pending = GST_STATE_VOID_PENDING;
            const GstStateChangeReturn state =
                gst_element_get_state(_pipeline, &current, &pending, GstClockTime(_settleMs) * GST_MSECOND);
            if ((state == GST_STATE_CHANGE_SUCCESS || state == GST_STATE_CHANGE_NO_PREROLL) &&
                current == GST_STATE_PLAYING) {
                // To the sources: each ends its branch, and the muxers write their last fragment.
                gst_element_send_event(_pipeline, gst_event_new_eos());
            } else {
                gstMeetingPost(_bridge, [](GstMeetingRecording& self) { self.onNeverPlayed(); });
            }
            break;
        }
        case Step::Down:
            gst_element_set_state(_pipeline, GST_STATE_NULL);
            gst_object_unref(_pipeline);
            _pipeline = nullptr;
            gstMeetingPost(_bridge, [](GstMeetingRecording& self) { self.onDown(); });
            return;
        }
    }
}

} // namespace

GstMeetingRecorder::GstMeetingRecorder()
    : GstMeetingRecorder(Options())
{
}

GstMeetingRecorder::GstMeetingRecorder(Options options)
    : _options(std::move(options))
    , _teardowns(std::make_shared<Teardowns>())
{
    // GStreamer starts on the first question asked of it: its registry scan is not paid at start.
}

GstMeetingRecorder::~GstMeetingRecorder()
{
    std::unique_lock lock(_teardowns->mutex);
    if (!_teardowns->changed.wait_for(lock, std::chrono::seconds(3), [this] { return _teardowns->running == 0; }))
        logWarning("meeting_host", QStringLiteral("a recording pipeline was still going down at exit"));
}

bool GstMeetingRecorder::available() const
{
    if (!gstMeetingHasElements({"audioconvert", "audioresample", "level", "volume", "tee", "valve", "appsink",
                                "mp4mux", "filesink"}))
        return false;
    return !_options.soundServer || _options.soundServer();
}

std::unique_ptr<MeetingRecording> GstMeetingRecorder::start(const MeetingTracks& tracks, MeetingRecordingEvents events,
                                                            QString* problem)
{
    const QString encoder = gstMeetingEncoder(_options.encoder);
    if (encoder.isEmpty()) {
        *problem = QStringLiteral("encoder_missing");
        return nullptr;
    }
    QStringList names{QStringLiteral("mic")};
    QString text = gstMeetingBranch(_options.micSource, names[0], encoder, _options.fragmentMs);
    if (!tracks.systemPath.isEmpty()) {
        names.append(QStringLiteral("system"));
        text += gstMeetingBranch(_options.systemSource, names[1], encoder, _options.fragmentMs);
    }
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(qPrintable(text), &error);
    if (error || !pipeline) {
        *problem = QStringLiteral("mic_unavailable");
        logWarning("meeting_host", QStringLiteral("the recording pipeline could not be made: %1")
                                       .arg(error ? QString::fromUtf8(error->message) : QString()));
        g_clear_error(&error);
        if (pipeline)
            gst_object_unref(pipeline);
        return nullptr;
    }
    for (const QString& name : names) {
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), qPrintable(QStringLiteral("file_") + name));
        const QString& path = name == u"mic" ? tracks.micPath : tracks.systemPath;
        g_object_set(sink, "location", path.toLocal8Bit().constData(), nullptr);
        gst_object_unref(sink);
    }
    // Starting (a device that fails to open is a "captureProblem") happens off the main thread.
    return std::make_unique<GstMeetingRecording>(pipeline, names, std::move(events), _options, _teardowns);
}

QCoro::Task<bool> GstMeetingRecorder::readable(const QString& file) const
{
    // Decoding waits on the file: never on the main thread.
    QCoro::Task<MeetingTrackProbe> probe = runOnPool([file] { return probeMeetingTrack(file, true); });
    co_return (co_await std::move(probe)).readable;
}

MeetingTrackProbe probeMeetingTrack(const QString& file, bool firstSoundOnly)
{
    gstMeetingInit();
    MeetingTrackProbe probe;
    GError* error = nullptr;
    // libav's decoder would keep libav's codecs mapped in the process from the first check on; faad
    // is a small library of its own.
    const char* decoder = gstMeetingHasElements({"faad"}) ? "faad" : "avdec_aac";
    const QByteArray text =
        QStringLiteral("filesrc name=src ! qtdemux ! queue ! %1 ! audioconvert dithering=none ! audioresample ! "
                       "audio/x-raw,format=S16LE,channels=1,rate=16000 ! level interval=100000000 post-messages=true ! "
                       "fakesink name=sink sync=false")
            .arg(QLatin1String(decoder))
            .toLatin1();
    GstElement* pipeline = gst_parse_launch(text.constData(), &error);
    if (error || !pipeline) {
        g_clear_error(&error);
        if (pipeline)
            gst_object_unref(pipeline);
        return probe;
    }
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    g_object_set(src, "location", file.toLocal8Bit().constData(), nullptr);
    gst_object_unref(src);
    std::atomic<qint64> decodedSamples{0};
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    GstPad* pad = gst_element_get_static_pad(sink, "sink");
    gst_pad_add_probe(
        pad, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo* info, gpointer data) -> GstPadProbeReturn {
            // 16 kHz mono S16LE: 2 bytes a sample.
            GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
            static_cast<std::atomic<qint64>*>(data)->fetch_add(qint64(gst_buffer_get_size(buffer)) / 2);
            return GST_PAD_PROBE_OK;
        },
        &decodedSamples, nullptr);
    gst_object_unref(pad);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    // A file cut short by a crash plays up to its last whole fragment; its demuxer may then wait
    // for more instead of ending, so each wait for news is bounded, and so is the whole look.
    const qint64 overallNs = 30 * GST_SECOND;
    const GstClockTime begun = gst_util_get_timestamp();
    while (gst_util_get_timestamp() - begun < GstClockTime(overallNs)) {
        GstMessage* message = gst_bus_timed_pop_filtered(
            bus, 3 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_ELEMENT));
        if (!message)
            break;
        const GstMessageType type = GST_MESSAGE_TYPE(message);
        if (type == GST_MESSAGE_ELEMENT) {
            const GstStructure* structure = gst_message_get_structure(message);
            if (structure && gst_structure_has_name(structure, "level"))
                probe.peakDb = std::max(probe.peakDb, gstMeetingPeak(structure));
            gst_message_unref(message);
            if (firstSoundOnly && decodedSamples.load() > 0)
                break;
            continue;
        }
        gst_message_unref(message);
        break;
    }
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    probe.seconds = double(decodedSamples.load()) / 16000.0;
    probe.readable = decodedSamples.load() > 0;
    return probe;
}

MeetingRecorderMaker gstMeetingRecorderMaker()
{
    return [] { return std::make_unique<GstMeetingRecorder>(); };
}

} // namespace tolvik
