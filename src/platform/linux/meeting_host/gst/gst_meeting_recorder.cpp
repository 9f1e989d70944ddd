#include "platform/linux/meeting_host/gst/gst_meeting_recorder.h"

#include "utils/logging/logging.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QCoreApplication>
#include <QObject>

#include <atomic>
#include <cmath>
#include <coroutine>
#include <vector>

namespace tolvik {

namespace {

constexpr int kChunkBytes = 3200; // 100 ms of 16 kHz mono S16LE
constexpr qint64 kLevelIntervalNs = 100'000'000;

void gstMeetingInit()
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
}

bool gstMeetingHasElements(std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        GstElementFactory* factory = gst_element_factory_find(name);
        if (!factory)
            return false;
        gst_object_unref(factory);
    }
    return true;
}

QString gstMeetingBranch(const QString& source, const QString& track, int fragmentMs)
{
    return QStringLiteral(
               "%1 ! audioconvert ! audioresample ! level name=level_%2 interval=%3 post-messages=true ! "
               "volume name=volume_%2 ! tee name=tee_%2 "
               "tee_%2. ! queue ! audioconvert ! avenc_aac ! mp4mux fragment-duration=%4 streamable=true ! filesink name=file_%2 "
               "tee_%2. ! queue leaky=downstream ! valve name=valve_%2 drop=true drop-mode=forward-sticky-events ! audioconvert ! audioresample ! "
               "audio/x-raw,format=S16LE,rate=16000,channels=1 ! appsink name=live_%2 sync=false async=false "
               "max-buffers=100 drop=true ")
        .arg(source, track)
        .arg(kLevelIntervalNs)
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

class GstMeetingRecording final : public MeetingRecording
{
public:
    GstMeetingRecording(GstElement* pipeline, QStringList tracks, MeetingRecordingEvents events,
                        const GstMeetingRecorder::Options& options)
        : _pipeline(pipeline)
        , _tracks(std::move(tracks))
        , _events(std::move(events))
        , _silentIntervalsToWarn(std::max(1, options.noAudioMs / int(kLevelIntervalNs / 1'000'000)))
        , _silenceDb(options.silenceDb)
    {
        GstBus* bus = gst_element_get_bus(_pipeline);
        gst_bus_set_sync_handler(bus, &GstMeetingRecording::onBus, this, nullptr);
        gst_object_unref(bus);
        for (const QString& track : _tracks) {
            GstElement* sink = gst_bin_get_by_name(GST_BIN(_pipeline), qPrintable(QStringLiteral("live_") + track));
            if (!sink)
                continue;
            auto* live = new LiveSink{this, track, {}};
            _liveSinks.push_back(live);
            GstAppSinkCallbacks callbacks{};
            callbacks.new_sample = &GstMeetingRecording::onSample;
            gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, live, nullptr);
            gst_object_unref(sink);
        }
    }

    ~GstMeetingRecording() override
    {
        // Without an EOS first the files end where they are, as after a crash.
        gst_element_set_state(_pipeline, GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(_pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(_pipeline);
        for (LiveSink* live : _liveSinks)
            delete live;
        finish();
    }

    bool play(QString* problem)
    {
        if (gst_element_set_state(_pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE)
            return true;
        *problem = QStringLiteral("mic_unavailable");
        return false;
    }

    QCoro::Task<void> stop() override
    {
        if (!_finished && !_eosSent) {
            _eosSent = true;
            gst_element_send_event(_pipeline, gst_event_new_eos());
        }
        co_await FinishAwait{this};
    }

    void setMuted(bool muted) override
    {
        for (const QString& track : _tracks) {
            GstElement* volume = gst_bin_get_by_name(GST_BIN(_pipeline), qPrintable(QStringLiteral("volume_") + track));
            if (!volume)
                continue;
            g_object_set(volume, "mute", gboolean(muted), nullptr);
            gst_object_unref(volume);
        }
    }

    void setLiveAudio(bool enabled) override
    {
        _live = enabled;
        setValves(enabled);
    }

private:
    struct LiveSink
    {
        GstMeetingRecording* owner;
        QString track;
        QByteArray pending; // streaming thread only
    };

    struct FinishAwait
    {
        GstMeetingRecording* recording;
        bool await_ready() const { return recording->_finished; }
        void await_suspend(std::coroutine_handle<> waiter) { recording->_waiters.push_back(waiter); }
        void await_resume() const {}
    };

    void setValves(bool open)
    {
        for (const QString& track : _tracks) {
            GstElement* valve = gst_bin_get_by_name(GST_BIN(_pipeline), qPrintable(QStringLiteral("valve_") + track));
            if (!valve)
                continue;
            g_object_set(valve, "drop", gboolean(!open), nullptr);
            gst_object_unref(valve);
        }
    }

    // Main thread. The waiters resume from the event loop: the one that owns this recording may
    // delete it.
    void finish()
    {
        if (_finished)
            return;
        _finished = true;
        std::vector<std::coroutine_handle<>> waiters = std::move(_waiters);
        for (std::coroutine_handle<> waiter : waiters)
            QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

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

    void onError(const QString& source, const QString& text)
    {
        logWarning("meeting_host", QStringLiteral("recording failed in %1: %2").arg(source, text));
        if (!_finished && _events.problem)
            _events.problem(source.startsWith(u"file_") || source.startsWith(u"avenc")
                                ? QStringLiteral("encoder_missing")
                                : QStringLiteral("mic_unavailable"));
        finish();
    }

    void onChunk(const QString& track, const QByteArray& chunk)
    {
        if (_live && !_finished && _events.live)
            _events.live(track, chunk);
    }

    // Streaming threads: copy what is needed and queue it to the main thread.
    static GstBusSyncReply onBus(GstBus*, GstMessage* message, gpointer data)
    {
        auto* self = static_cast<GstMeetingRecording*>(data);
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ELEMENT: {
            const GstStructure* structure = gst_message_get_structure(message);
            if (structure && gst_structure_has_name(structure, "level")) {
                const QString name = QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message)));
                const double peak = gstMeetingPeak(structure);
                QMetaObject::invokeMethod(
                    &self->_anchor, [self, track = name.mid(6), peak] { self->onLevel(track, peak); },
                    Qt::QueuedConnection);
            }
            break;
        }
        case GST_MESSAGE_ERROR: {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            const QString text = error ? QString::fromUtf8(error->message) : QString();
            g_clear_error(&error);
            const QString source = QString::fromUtf8(GST_OBJECT_NAME(GST_MESSAGE_SRC(message)));
            QMetaObject::invokeMethod(&self->_anchor, [self, source, text] { self->onError(source, text); },
                                      Qt::QueuedConnection);
            break;
        }
        case GST_MESSAGE_EOS:
            QMetaObject::invokeMethod(&self->_anchor, [self] { self->finish(); }, Qt::QueuedConnection);
            break;
        default:
            break;
        }
        gst_message_unref(message);
        return GST_BUS_DROP;
    }

    static GstFlowReturn onSample(GstAppSink* sink, gpointer data)
    {
        auto* live = static_cast<LiveSink*>(data);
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
            GstMeetingRecording* owner = live->owner;
            QMetaObject::invokeMethod(
                &owner->_anchor, [owner, track = live->track, chunk] { owner->onChunk(track, chunk); },
                Qt::QueuedConnection);
        }
        return GST_FLOW_OK;
    }

    QObject _anchor; // main-thread target of what the streaming threads queue; dies with this
    GstElement* _pipeline;
    QStringList _tracks;
    MeetingRecordingEvents _events;
    std::vector<LiveSink*> _liveSinks;
    std::vector<std::coroutine_handle<>> _waiters;
    const int _silentIntervalsToWarn;
    const double _silenceDb;
    int _silentIntervals = 0;
    bool _connected = false;
    bool _noAudioWarned = false;
    bool _live = false;
    bool _eosSent = false;
    bool _finished = false;
};

} // namespace

GstMeetingRecorder::GstMeetingRecorder()
    : GstMeetingRecorder(Options())
{
}

GstMeetingRecorder::GstMeetingRecorder(Options options)
    : _options(std::move(options))
{
    gstMeetingInit();
}

GstMeetingRecorder::~GstMeetingRecorder() = default;

bool GstMeetingRecorder::available() const
{
    if (!gstMeetingHasElements({"audioconvert", "audioresample", "level", "volume", "tee", "valve", "appsink",
                                "mp4mux", "filesink"}))
        return false;
    if (!_options.needsSoundServer)
        return true;
    // pulsesrc connects to the sound server when it opens: no server, no READY.
    GstElement* probe = gst_element_factory_make("pulsesrc", nullptr);
    if (!probe)
        return false;
    const bool reachable = gst_element_set_state(probe, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS;
    gst_element_set_state(probe, GST_STATE_NULL);
    gst_object_unref(probe);
    return reachable;
}

std::unique_ptr<MeetingRecording> GstMeetingRecorder::start(const MeetingTracks& tracks, MeetingRecordingEvents events,
                                                            QString* problem)
{
    if (!gstMeetingHasElements({"avenc_aac"})) {
        *problem = QStringLiteral("encoder_missing");
        return nullptr;
    }
    QStringList names{QStringLiteral("mic")};
    QString text = gstMeetingBranch(_options.micSource, names[0], _options.fragmentMs);
    if (!tracks.systemPath.isEmpty()) {
        names.append(QStringLiteral("system"));
        text += gstMeetingBranch(_options.systemSource, names[1], _options.fragmentMs);
    }
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(qPrintable(text), &error);
    if (error) {
        *problem = QStringLiteral("mic_unavailable");
        logWarning("meeting_host", QStringLiteral("the recording pipeline could not be made: %1")
                                       .arg(QString::fromUtf8(error->message)));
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
    auto recording = std::make_unique<GstMeetingRecording>(pipeline, names, std::move(events), _options);
    if (!recording->play(problem))
        return nullptr;
    return recording;
}

bool GstMeetingRecorder::readable(const QString& file) const
{
    return probeMeetingTrack(file).readable;
}

MeetingTrackProbe probeMeetingTrack(const QString& file)
{
    gstMeetingInit();
    MeetingTrackProbe probe;
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(
        "filesrc name=src ! qtdemux ! queue ! avdec_aac ! audioconvert dithering=none ! audioresample ! "
        "audio/x-raw,format=S16LE,channels=1,rate=16000 ! level interval=100000000 post-messages=true ! "
        "fakesink name=sink sync=false",
        &error);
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
    for (;;) {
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
            continue;
        }
        gst_message_unref(message);
        break;
    }
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    // A file cut short by a crash still plays up to its last whole fragment (its demuxer may then
    // wait for more instead of ending: the time-out above ends the look).
    probe.seconds = double(decodedSamples.load()) / 16000.0;
    probe.readable = decodedSamples.load() > 0;
    return probe;
}

MeetingRecorderMaker gstMeetingRecorderMaker()
{
    return [] { return std::make_unique<GstMeetingRecorder>(); };
}

} // namespace tolvik
