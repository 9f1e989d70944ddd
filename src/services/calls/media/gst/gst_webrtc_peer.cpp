#include "services/calls/media/gst/gst_webrtc_peer.h"

#include "services/calls/media/gst/gst_stopped.h"
#include "services/calls/media/gst/sctp_association_ids.h"
#include "services/calls/media/gst/sdp_streams.h"
#include "services/calls/media/gst/webrtc_candidates.h"

#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>

#include <QHash>
#include <QMetaObject>
#include <QPair>
#include <QPointer>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace tolvik {

struct GstWebRtcPeer::Private
{
    GstWebRtcPeer* owner = nullptr;
    GstElement* pipeline = nullptr;
    GstElement* webrtc = nullptr;
    // Read by webrtcbin's thread when it asks for an offer.
    std::atomic<bool> publishing{false};
    // The lasting playback mix (see Sources::playbackMix); null without one. Owned by the pipeline.
    GstElement* mix = nullptr;
    QString echoProbe;
    // What plays remote audio; read by the streaming thread that makes each audio chain.
    std::mutex sinkLock;
    QString audioSink;
    std::optional<QString> audioSinkDevice;
    double playbackGain = 1.0;
    // The remote tracks the far side's offers name, by mid, and the gains asked for them (under
    // sinkLock: the streaming thread that makes a track's chain reads them).
    QHash<QString, QString> trackByMid;
    QHash<QString, double> trackGains;
    double gainOf(const QString& trackId)
    {
        const std::lock_guard<std::mutex> lock(sinkLock);
        return trackGains.value(trackId, playbackGain);
    }
    // Reads the stream id of every m-line of a remote offer (owner's thread, before it is set).
    void noteTracks(const QString& sdp);
    // The SSRCs the far side's descriptions named, read by the thread that receives its RTP.
    // webrtcbin maps each incoming SSRC to a transceiver only through them: one it cannot map
    // (bundled, with the data channel first) leaves rtpbin's pad half-linked, and a later packet
    // of it crashes the jitter buffer's thread. Such packets are dropped before rtpbin sees them.
    std::mutex ssrcLock;
    std::set<quint32> remoteSsrcs;
    // The RTP packets that arrived per SSRC, named or not (under ssrcLock), for receiving().
    std::map<quint32, quint64> arrivedBySsrc;
    void noteRemoteSsrcs(const QString& sdp);
    bool knowsRemoteSsrc(quint32 ssrc)
    {
        const std::lock_guard<std::mutex> lock(ssrcLock);
        return remoteSsrcs.count(ssrc) > 0;
    }
    // The same for a packet that arrived, counted.
    bool takesArrivedSsrc(quint32 ssrc)
    {
        const std::lock_guard<std::mutex> lock(ssrcLock);
        ++arrivedBySsrc[ssrc];
        return remoteSsrcs.count(ssrc) > 0;
    }
    // Each incoming pad's mid and the track its decoder goes by (under sinkLock), for receiving().
    QList<QPair<QString, QString>> decoders;
    // The SSRCs this side sends with, one per branch, chosen before the branch plays (owner's thread).
    std::set<quint32> localSsrcs;
    quint32 newLocalSsrc()
    {
        for (;;) {
            const quint32 ssrc = QRandomGenerator::global()->generate();
            if (ssrc != 0 && !localSsrcs.count(ssrc) && !knowsRemoteSsrc(ssrc)) {
                localSsrcs.insert(ssrc);
                return ssrc;
            }
        }
    }
    // The last bytes counted per statistics report id, for the bitrate (owner's thread).
    QHash<QString, QPair<double, double>> lastBytes; // id -> (timestamp ms, bytes)
    // The newest decoded frame of each track not yet taken by the owner's thread (by track id;
    // kPreviewTrack for the own camera): one wait per track at a time, the newest frame wins.
    std::mutex frameLock;
    QHash<QString, QImage> pendingFrames;
    // m-lines of the last offer we made; an answer must have as many (set on webrtcbin's thread).
    std::atomic<guint> offeredMedia{0};

    // Feeds the own camera's preview frames to the owner, once the pipeline has a preview sink.
    void watchPreview();
    // Adds each RTP report's kind and bitrate (owner's thread).
    void finishStats(QList<QJsonObject>& reports);
    // The media kind of each SSRC the descriptions name (owner's thread).
    QHash<qint64, QString> kindBySsrc;
    void noteSsrcKinds(const QString& sdp)
    {
        QString kind;
        for (const QString& line : sdp.split(QLatin1Char('\n'))) {
            const QString trimmed = line.trimmed();
            if (trimmed.startsWith(QLatin1String("m=")))
                kind = trimmed.mid(2).section(QLatin1Char(' '), 0, 0);
            else if (trimmed.startsWith(QLatin1String("a=ssrc:")) && !kind.isEmpty()) {
                bool ok = false;
                const qint64 ssrc = trimmed.mid(7).section(QLatin1Char(' '), 0, 0).toLongLong(&ok);
                if (ok)
                    kindBySsrc.insert(ssrc, kind);
            }
        }
    }

    // Tracks added while a negotiation was in flight, in the order they came: each a parsed branch
    // not yet in the pipeline (owner's thread). A sink pad requested then may get its input linked
    // before its transceiver has a transport, which webrtcbin asserts on; they join once the
    // signalling is stable again.
    struct HeldTrack
    {
        GstWebRtcPeer::Track track;
        GstElement* bin = nullptr; // ours until it goes into the pipeline
        QString stream;
    };
    std::deque<HeldTrack> heldTracks;
    // Offers asked of webrtcbin and not yet set as the local description (owner's thread): the
    // signalling state reads stable until that is done.
    int offersInFlight = 0;
    // Descriptions handed to webrtcbin whose setting has not finished (owner's thread): a remote
    // one, or the answer made to a remote offer. webrtcbin reads stable as soon as it starts on
    // the one that ends a negotiation, before it gives the answered transceivers their transport
    // and links the sink pads waiting for one; a pad asked for then can be given an answered
    // section with no transport yet.
    int descriptionsInFlight = 0;
    bool negotiating() const;
    // Links the held tracks, in order, once nothing is being negotiated (owner's thread).
    void applyHeldTracks();
    // A description in flight is set (or refused); held tracks may join (owner's thread).
    void descriptionSettled()
    {
        --descriptionsInFlight;
        applyHeldTracks();
    }
    // Adds a parsed branch to the pipeline and links its RTP into a new sink pad of webrtcbin.
    bool linkTrack(GstElement* bin, const QString& stream, QString* error);
    // An element of the pipeline, or of a held track's branch; a reference the caller drops.
    GstElement* named(const char* name) const;

    // Runs `call` on the owner's thread; dropped once the owner is gone.
    template <typename F>
    void post(F call)
    {
        QMetaObject::invokeMethod(owner, std::move(call), Qt::QueuedConnection);
    }
};

namespace {

// Peers with a pipeline; read by diagnostics that check calls leave nothing running.
std::atomic<int> gstWebRtcPeerPipelineCount{0};

bool hasElement(const char* name)
{
    GstElementFactory* factory = gst_element_factory_find(name);
    if (!factory)
        return false;
    gst_object_unref(factory);
    return true;
}

// The offer is the local description now (or was refused): a held track may join once the
// answer is in.
void onLocalOfferSet(GstPromise* promise, gpointer data)
{
    auto* d = static_cast<GstWebRtcPeer::Private*>(data);
    gst_promise_wait(promise);
    gst_promise_unref(promise);
    d->post([d] {
        --d->offersInFlight;
        d->applyHeldTracks();
    });
}

// webrtcbin has finished setting a description (or refused it): its transceivers have their
// transports, so a held track may join once nothing else is in flight.
void onDescriptionSet(GstPromise* promise, gpointer data)
{
    auto* d = static_cast<GstWebRtcPeer::Private*>(data);
    gst_promise_wait(promise);
    gst_promise_unref(promise);
    d->post([d] { d->descriptionSettled(); });
}

void onSignalingState(GObject*, GParamSpec*, gpointer data)
{
    auto* d = static_cast<GstWebRtcPeer::Private*>(data);
    d->post([d] { d->applyHeldTracks(); });
}

void onOfferCreated(GstPromise* promise, gpointer data)
{
    auto* d = static_cast<GstWebRtcPeer::Private*>(data);
    GstWebRTCSessionDescription* offer = nullptr;
    // An interrupted promise (the pipeline shutting down) has no reply.
    const GstStructure* reply
        = gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED ? gst_promise_get_reply(promise) : nullptr;
    if (reply)
        gst_structure_get(reply, "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &offer, nullptr);
    gst_promise_unref(promise);
    if (!offer) {
        d->post([d] {
            --d->offersInFlight;
            d->applyHeldTracks();
        });
        return;
    }
    d->offeredMedia = gst_sdp_message_medias_len(offer->sdp);
    GstPromise* set = gst_promise_new_with_change_func(onLocalOfferSet, d, nullptr);
    g_signal_emit_by_name(d->webrtc, "set-local-description", offer, set);
    gchar* text = gst_sdp_message_as_text(offer->sdp);
    const QString sdp = QString::fromUtf8(text);
    g_free(text);
    gst_webrtc_session_description_free(offer);
    d->post([d, sdp] {
        d->noteSsrcKinds(sdp);
        Q_EMIT d->owner->localDescription(QStringLiteral("offer"), sdp);
    });
}

// An answer webrtcbin is setting: it goes out once set (or refused, as before). The far side sends
// media as soon as it holds our answer, and webrtcbin links what it receives only while setting
// it: a first packet that came before met an unlinked pad, and the connection's receiving stopped
// for good (its transport's source ends on that "not linked"), its ICE and DTLS still up.
struct AnswerBeingSet
{
    GstWebRtcPeer::Private* d = nullptr;
    QString sdp;

    static void destroy(gpointer data) { delete static_cast<AnswerBeingSet*>(data); }
};

void onLocalAnswerSet(GstPromise* promise, gpointer data)
{
    const auto* answer = static_cast<AnswerBeingSet*>(data);
    gst_promise_wait(promise);
    gst_promise_unref(promise);
    GstWebRtcPeer::Private* d = answer->d;
    d->post([d, sdp = answer->sdp] {
        d->noteSsrcKinds(sdp);
        Q_EMIT d->owner->localDescription(QStringLiteral("answer"), sdp);
        d->descriptionSettled();
    });
}

void onAnswerCreated(GstPromise* promise, gpointer data)
{
    auto* d = static_cast<GstWebRtcPeer::Private*>(data);
    GstWebRTCSessionDescription* answer = nullptr;
    const GstStructure* reply
        = gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED ? gst_promise_get_reply(promise) : nullptr;
    if (reply)
        gst_structure_get(reply, "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &answer, nullptr);
    gst_promise_unref(promise);
    if (!answer) {
        d->post([d] { d->descriptionSettled(); });
        return;
    }
    gchar* text = gst_sdp_message_as_text(answer->sdp);
    auto* setting = new AnswerBeingSet{d, QString::fromUtf8(text)};
    g_free(text);
    GstPromise* set = gst_promise_new_with_change_func(onLocalAnswerSet, setting, AnswerBeingSet::destroy);
    g_signal_emit_by_name(d->webrtc, "set-local-description", answer, set);
    gst_webrtc_session_description_free(answer);
}

void onRemoteOfferSet(GstPromise* promise, gpointer data)
{
    auto* d = static_cast<GstWebRtcPeer::Private*>(data);
    const bool set = gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED;
    gst_promise_unref(promise);
    if (!set) {
        d->post([d] { d->descriptionSettled(); });
        return;
    }
    // The negotiation ends with our answer set, so the description stays in flight until then.
    GstPromise* answer = gst_promise_new_with_change_func(onAnswerCreated, d, nullptr);
    g_signal_emit_by_name(d->webrtc, "create-answer", nullptr, answer);
}

void onNegotiationNeeded(GstElement*, gpointer data)
{
    auto* d = static_cast<GstWebRtcPeer::Private*>(data);
    if (d->publishing)
        d->post([d] { d->owner->createOffer(); });
}

void onIceCandidate(GstElement* webrtc, guint mline, gchar* candidate, gpointer data)
{
    auto* d = static_cast<GstWebRtcPeer::Private*>(data);
    const QString text = QString::fromUtf8(candidate);
    const int index = int(mline);
    const QString mid = localMidOf(webrtc, mline);
    d->post([d, index, text, mid] { Q_EMIT d->owner->iceCandidate(index, text, mid); });
}

QString trackOf(GstElement* element);
void setTrack(GstElement* element, const QString& trackId);
// The track id the own camera's preview frames go by; no remote track is named so.
constexpr const char* kPreviewTrack = "@preview";

GstFlowReturn onVideoSample(GstAppSink* sink, gpointer data)
{
    auto* d = static_cast<GstWebRtcPeer::Private*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_OK;
    GstVideoInfo info;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) && buffer
        && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // BGRx in memory is Qt's RGB32 on a little-endian host; the copy outlives the buffer.
        const QImage frame = QImage(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                                    int(GST_VIDEO_INFO_PLANE_STRIDE(&info, 0)), QImage::Format_RGB32)
                                 .copy();
        gst_buffer_unmap(buffer, &map);
        const QString track = trackOf(GST_ELEMENT(sink));
        bool waiting = false;
        {
            const std::lock_guard<std::mutex> lock(d->frameLock);
            waiting = d->pendingFrames.contains(track);
            d->pendingFrames.insert(track, frame);
        }
        // A frame already waits: it is replaced, and the call on its way takes the newest.
        if (!waiting) {
            d->post([d, track] {
                QImage newest;
                {
                    const std::lock_guard<std::mutex> lock(d->frameLock);
                    newest = d->pendingFrames.take(track);
                }
                if (newest.isNull())
                    return;
                if (track == QLatin1String(kPreviewTrack)) {
                    Q_EMIT d->owner->previewFrame(newest);
                    return;
                }
                Q_EMIT d->owner->videoFrame(newest);
                Q_EMIT d->owner->trackVideoFrame(track, newest);
            });
        }
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// Sets a device id on an element through whichever device property it has; the id is a value,
// never part of a pipeline description.
void setDeviceProperty(GstElement* element, const QString& deviceId)
{
    GObjectClass* type = G_OBJECT_GET_CLASS(element);
    for (const char* name : {"target-object", "device", "device-path"}) {
        GParamSpec* spec = g_object_class_find_property(type, name);
        if (spec && spec->value_type == G_TYPE_STRING) {
            g_object_set(element, name, deviceId.toUtf8().constData(), nullptr);
            return;
        }
    }
}

void setNamedDevice(GstElement* bin, const char* name, const std::optional<QString>& deviceId)
{
    if (!deviceId || !GST_IS_BIN(bin))
        return;
    if (GstElement* element = gst_bin_get_by_name(GST_BIN(bin), name)) {
        setDeviceProperty(element, *deviceId);
        gst_object_unref(element);
    }
}

// The remote track a chain element plays, set on it as data.
constexpr const char* kTrackKey = "tolvik-track";

QString trackOf(GstElement* element)
{
    return QString::fromUtf8(static_cast<const gchar*>(g_object_get_data(G_OBJECT(element), kTrackKey)));
}

void setTrack(GstElement* element, const QString& trackId)
{
    g_object_set_data_full(G_OBJECT(element), kTrackKey, g_strdup(trackId.toUtf8().constData()), g_free);
}

void setTrackOn(GstElement* bin, const char* name, const QString& trackId)
{
    if (GstElement* element = gst_bin_get_by_name(GST_BIN(bin), name)) {
        setTrack(element, trackId);
        gst_object_unref(element);
    }
}

// The mid of the transceiver a pad of webrtcbin belongs to; empty when it has none.
QString midOf(GstPad* pad)
{
    QString out;
    GObject* transceiver = nullptr;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(pad), "transceiver"))
        g_object_get(pad, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        gchar* mid = nullptr;
        g_object_get(transceiver, "mid", &mid, nullptr);
        out = QString::fromUtf8(mid);
        g_free(mid);
        g_object_unref(transceiver);
    }
    return out;
}

// Links a chain described by `description` after `pad`, inside the running pipeline.
GstElement* addChain(GstWebRtcPeer::Private* d, GstPad* pad, const char* description)
{
    GError* error = nullptr;
    GstElement* bin = gst_parse_bin_from_description(description, TRUE, &error);
    if (!bin) {
        g_clear_error(&error);
        return nullptr;
    }
    {
        const std::lock_guard<std::mutex> lock(d->sinkLock);
        setNamedDevice(bin, "playback", d->audioSinkDevice);
    }
    gst_bin_add(GST_BIN(d->pipeline), bin);
    gst_element_sync_state_with_parent(bin);
    GstPad* sinkPad = gst_element_get_static_pad(bin, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    return bin;
}

// What the playback mix carries: what the microphone sends, so the canceller compares like with like.
constexpr const char* kMixCaps = "audio/x-raw,format=S16LE,rate=48000,channels=1";

// The playback mix's output: the sink of the moment on its device.
GstElement* makeOutput(GstWebRtcPeer::Private* d)
{
    QString sink;
    std::optional<QString> device;
    {
        const std::lock_guard<std::mutex> lock(d->sinkLock);
        sink = d->audioSink;
        device = d->audioSinkDevice;
    }
    GError* error = nullptr;
    const QString description = QStringLiteral("audioresample ! %1 name=playback").arg(sink);
    GstElement* bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    // A sink that is not installed parses to a bin without it: no output rather than a broken one.
    if (error && bin) {
        gst_object_unref(gst_object_ref_sink(bin));
        bin = nullptr;
    }
    g_clear_error(&error);
    if (bin)
        setNamedDevice(bin, "playback", device);
    return bin;
}

// The pipeline's latency is worked out again on the owner's thread: a track joining the mix comes
// with the jitter buffer's delay, and the mix drops what arrives later than it was told to wait.
void recalculateLatency(GstWebRtcPeer::Private* d)
{
    d->post([d] {
        if (d->pipeline)
            gst_bin_recalculate_latency(GST_BIN(d->pipeline));
    });
}

// Feeds one remote audio track into the playback mix through its own gain and level.
GstElement* addMixChain(GstWebRtcPeer::Private* d, GstPad* pad, const QString& chain)
{
    GError* error = nullptr;
    const QString description = chain + QStringLiteral(" ! capsfilter caps=\"%1\"").arg(QLatin1String(kMixCaps));
    GstElement* bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
    g_clear_error(&error);
    if (!bin)
        return nullptr;
    gst_bin_add(GST_BIN(d->pipeline), bin);
    GstPad* out = gst_element_get_static_pad(bin, "src");
    GstPad* input = gst_element_request_pad_simple(d->mix, "sink_%u");
    const bool linked = out && input && gst_pad_link(out, input) == GST_PAD_LINK_OK;
    if (out)
        gst_object_unref(out);
    if (input)
        gst_object_unref(input);
    if (!linked) {
        gst_bin_remove(GST_BIN(d->pipeline), bin);
        return nullptr;
    }
    gst_element_sync_state_with_parent(bin);
    GstPad* sinkPad = gst_element_get_static_pad(bin, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    recalculateLatency(d);
    return bin;
}

void onDecodedPad(GstElement* decode, GstPad* pad, gpointer data)
{
    auto* d = static_cast<GstWebRtcPeer::Private*>(data);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const gchar* name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
    const bool video = g_str_has_prefix(name, "video/");
    const bool audio = g_str_has_prefix(name, "audio/");
    gst_caps_unref(caps);
    if (video) {
        GstElement* bin = addChain(d, pad,
                                   "queue ! videoconvert ! video/x-raw,format=BGRx ! "
                                   "appsink name=frames sync=false max-buffers=2 drop=true");
        if (!bin)
            return;
        GstElement* sink = gst_bin_get_by_name(GST_BIN(bin), "frames");
        setTrack(sink, trackOf(decode));
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = onVideoSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, d, nullptr);
        gst_object_unref(sink);
    } else if (audio) {
        QString sink;
        {
            const std::lock_guard<std::mutex> lock(d->sinkLock);
            sink = d->audioSink;
        }
        const QString track = trackOf(decode);
        const double gain = d->gainOf(track);
        // The level is read after the gain: it tells what is played.
        const QString gained = QStringLiteral("queue ! audioconvert ! audioresample ! volume name=gain volume=%1 ! "
                                              "level name=meter interval=100000000 post-messages=true")
                                   .arg(gain, 0, 'f', 3);
        GstElement* bin = d->mix ? addMixChain(d, pad, gained)
                                 : addChain(d, pad, (gained + QStringLiteral(" ! %1 name=playback").arg(sink)).toUtf8().constData());
        if (bin) {
            setTrackOn(bin, "gain", track);
            setTrackOn(bin, "meter", track);
        }
    }
}

void onIncomingPad(GstElement*, GstPad* pad, gpointer data)
{
    auto* d = static_cast<GstWebRtcPeer::Private*>(data);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    GstElement* decode = gst_element_factory_make("decodebin", nullptr);
    QString track;
    {
        const std::lock_guard<std::mutex> lock(d->sinkLock);
        const QString mid = midOf(pad);
        track = d->trackByMid.value(mid);
        d->decoders.append({mid, track});
    }
    setTrack(decode, track);
    g_signal_connect(decode, "pad-added", G_CALLBACK(onDecodedPad), d);
    gst_bin_add(GST_BIN(d->pipeline), decode);
    gst_element_sync_state_with_parent(decode);
    GstPad* sinkPad = gst_element_get_static_pad(decode, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
}

// The SSRC of an RTP packet; none when the buffer holds no RTP.
std::optional<quint32> peerRtpSsrc(GstBuffer* buffer)
{
    guint8 head[12];
    if (gst_buffer_extract(buffer, 0, head, sizeof head) != sizeof head || (head[0] >> 6) != 2)
        return std::nullopt;
    return (quint32(head[8]) << 24) | (quint32(head[9]) << 16) | (quint32(head[10]) << 8) | quint32(head[11]);
}

bool peerDropsRtp(GstWebRtcPeer::Private* d, GstBuffer* buffer)
{
    const std::optional<quint32> ssrc = peerRtpSsrc(buffer);
    return ssrc && !d->takesArrivedSsrc(*ssrc);
}

// On the receiving thread, in front of rtpbin: RTP of an SSRC no description named goes no further.
GstPadProbeReturn onReceivedRtp(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    auto* d = static_cast<GstWebRtcPeer::Private*>(data);
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER)
        return peerDropsRtp(d, GST_PAD_PROBE_INFO_BUFFER(info)) ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) {
        GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
        bool any = false;
        for (guint i = 0; i < gst_buffer_list_length(list) && !any; ++i)
            any = peerDropsRtp(d, gst_buffer_list_get(list, i));
        if (!any)
            return GST_PAD_PROBE_OK;
        list = gst_buffer_list_make_writable(list);
        for (guint i = gst_buffer_list_length(list); i > 0; --i) {
            if (peerDropsRtp(d, gst_buffer_list_get(list, i - 1)))
                gst_buffer_list_remove(list, i - 1, 1);
        }
        GST_PAD_PROBE_INFO_DATA(info) = list;
        return gst_buffer_list_length(list) > 0 ? GST_PAD_PROBE_OK : GST_PAD_PROBE_DROP;
    }
    return GST_PAD_PROBE_OK;
}

// webrtcbin asks rtpbin for an RTP input per session as descriptions set them up.
void onRtpBinPad(GstElement*, GstPad* pad, gpointer data)
{
    if (GST_PAD_DIRECTION(pad) == GST_PAD_SINK && g_str_has_prefix(GST_PAD_NAME(pad), "recv_rtp_sink_"))
        gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                          onReceivedRtp, data, nullptr);
}

GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data)
{
    auto* d = static_cast<GstWebRtcPeer::Private*>(data);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const QString text = error ? QString::fromUtf8(error->message) : QString();
        g_clear_error(&error);
        d->post([d, text] { Q_EMIT d->owner->pipelineError(text); });
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_LATENCY) {
        recalculateLatency(d);
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT) {
        const GstStructure* s = gst_message_get_structure(message);
        if (s && gst_structure_has_name(s, "level")) {
            const GValue* peaks = gst_structure_get_value(s, "peak");
            double loudest = -700;
            if (peaks && G_VALUE_HOLDS_BOXED(peaks)) {
                G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                GValueArray* array = static_cast<GValueArray*>(g_value_get_boxed(peaks));
                for (guint i = 0; array && i < array->n_values; ++i)
                    loudest = std::max(loudest, g_value_get_double(g_value_array_get_nth(array, i)));
                G_GNUC_END_IGNORE_DEPRECATIONS
            }
            const QString track = GST_IS_ELEMENT(GST_MESSAGE_SRC(message))
                ? trackOf(GST_ELEMENT(GST_MESSAGE_SRC(message)))
                : QString();
            d->post([d, loudest, track] {
                Q_EMIT d->owner->audioLevel(loudest);
                if (!track.isEmpty())
                    Q_EMIT d->owner->trackAudioLevel(track, loudest);
            });
        }
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
}

} // namespace

GstWebRtcPeer::GstWebRtcPeer(QObject* parent) : QObject(parent), _d(std::make_unique<Private>())
{
    _d->owner = this;
}

GstWebRtcPeer::~GstWebRtcPeer()
{
    // A track still held never joins: its branch goes with the peer.
    for (const Private::HeldTrack& held : _d->heldTracks)
        gst_object_unref(held.bin);
    _d->heldTracks.clear();
    if (_d->pipeline) {
        // Stops every streaming thread before the callbacks' data goes away.
        gst_element_set_state(_d->pipeline, GST_STATE_NULL);
        stopWhatIsLeftRunning(GST_BIN(_d->pipeline));
        GstBus* bus = gst_element_get_bus(_d->pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(_d->webrtc);
        gst_object_unref(_d->pipeline);
        --gstWebRtcPeerPipelineCount;
    }
}

int GstWebRtcPeer::livePipelines()
{
    return gstWebRtcPeerPipelineCount.load();
}

bool GstWebRtcPeer::available()
{
    return missingElement().isEmpty();
}

QString GstWebRtcPeer::missingElement()
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    for (const char* name : {"webrtcbin", "nicesrc", "valve", "opusenc", "opusdec", "vp8enc", "vp8dec", "rtpopuspay",
                             "rtpvp8pay", "appsink", "level", "audiotestsrc", "videotestsrc"}) {
        if (!hasElement(name))
            return QString::fromLatin1(name);
    }
    return {};
}

bool GstWebRtcPeer::voiceProcessingAvailable()
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    return hasElement("webrtcdsp");
}

QString GstWebRtcPeer::voiceProcessing(const Sources& sources)
{
    const bool echo = sources.echoCancellation && !sources.echoProbe.isEmpty() && echoCancellationAvailable();
    if (!(sources.noiseSuppression || sources.autoGainControl || sources.highPassFilter || echo)
        || !voiceProcessingAvailable())
        return {};
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    // The canceller finds the far side's audio in the probe by name, so the probe (in the playback
    // mix, made at connect) must exist before capture starts. The probe and the microphone run in
    // different pipelines, whose running times do not meet: the canceller takes what the probe
    // has gathered as it comes and finds the echo's delay in the signals themselves.
    const QString probe = echo ? QStringLiteral("probe=%1 delay-agnostic=true ").arg(sources.echoProbe) : QString();
    return QStringLiteral("webrtcdsp name=voice echo-cancel=%4 %5noise-suppression=%1 gain-control=%2 "
                          "high-pass-filter=%3 ! ")
        .arg(flag(sources.noiseSuppression), flag(sources.autoGainControl), flag(sources.highPassFilter), flag(echo),
             probe);
}

bool GstWebRtcPeer::elementInstalled(const QString& name)
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    return hasElement(name.toUtf8().constData());
}

bool GstWebRtcPeer::echoCancellationAvailable()
{
    return voiceProcessingAvailable() && hasElement("webrtcechoprobe");
}

QString GstWebRtcPeer::echoProbe() const
{
    return _d->echoProbe;
}

namespace {

// The branch that captures and encodes the microphone, up to its RTP (named "audio_rtp").
// Capture is asked for what is sent (48 kHz mono; 640x480 at 30 in I420) right at the source, so
// the converters after it pass buffers through unless the device cannot.
QString microphoneBranch(const GstWebRtcPeer::Sources& sources)
{
    return sources.audio + (sources.audioDevice ? QStringLiteral(" name=capture_audio") : QString())
        + QStringLiteral(" ! capsfilter caps=\"audio/x-raw,format=S16LE,rate=48000,channels=1;audio/x-raw\" ! "
                         "audioconvert ! audioresample ! audio/x-raw,format=S16LE,rate=48000,channels=1 ! ")
        + GstWebRtcPeer::voiceProcessing(sources)
        + QStringLiteral("volume name=microphone ! opusenc bitrate=48000 dtx=true ! rtpopuspay pt=111 dtx=true ! capsfilter name=audio_rtp "
                         "caps=\"application/x-rtp,media=audio,encoding-name=OPUS,payload=111\"");
}

// The camera's branch up to its RTP ("video_rtp"); `preview` is the rest of the description for
// the own preview, drawn from the branch's tee (empty without one).
QString cameraBranch(const GstWebRtcPeer::Sources& sources, QString* preview)
{
    // The preview's queue leaks: a slow preview never holds the encoder back.
    *preview = sources.cameraPreview ? QStringLiteral("camera_tee. ! queue leaky=downstream max-size-buffers=2 ! "
                                                      "videoconvert ! video/x-raw,format=BGRx ! "
                                                      "appsink name=preview sync=false max-buffers=1 drop=true ")
                                     : QString();
    return sources.video + (sources.videoDevice ? QStringLiteral(" name=capture_video") : QString())
        + QStringLiteral(" ! capsfilter caps=\"video/x-raw,format=I420,width=640,height=480,framerate=30/1;"
                         "video/x-raw,width=640,height=480,framerate=30/1;video/x-raw\" ! "
                         "valve name=camera drop=false ! ")
        + (sources.cameraPreview ? QStringLiteral("tee name=camera_tee ! queue ! ") : QString())
        + QStringLiteral("videoconvert ! videoscale ! "
                         "video/x-raw,format=I420,width=640,height=480,framerate=30/1 ! "
                         "vp8enc deadline=1 cpu-used=16 keyframe-max-dist=30 lag-in-frames=0 ! rtpvp8pay pt=96 ! "
                         "capsfilter name=video_rtp "
                         "caps=\"application/x-rtp,media=video,encoding-name=VP8,payload=96\"");
}

// webrtcbin writes a section's a=ssrc lines from the caps its sink pad holds, and an offer made
// before a branch's first caps arrive (its encoder still starting) names no SSRC for it: a far side
// that maps streams by SSRC then drops them. So each branch's SSRC is chosen here and fixed in the
// caps of its RTP, which the payloader takes it from and the offer reads.
void pinBranchSsrc(GstWebRtcPeer::Private* d, GstElement* bin, const char* branch)
{
    GstElement* rtp = gst_bin_get_by_name(GST_BIN(bin), branch);
    if (!rtp)
        return;
    GstCaps* caps = nullptr;
    g_object_get(rtp, "caps", &caps, nullptr);
    if (caps && gst_caps_is_any(caps))
        gst_clear_caps(&caps);
    caps = caps ? gst_caps_make_writable(caps) : gst_caps_new_empty_simple("application/x-rtp");
    gst_caps_set_simple(caps, "ssrc", G_TYPE_UINT, d->newLocalSsrc(), nullptr);
    g_object_set(rtp, "caps", caps, nullptr);
    gst_caps_unref(caps);
    gst_object_unref(rtp);
}

void pinBranchSsrcs(GstWebRtcPeer::Private* d, GstElement* bin)
{
    for (const char* branch : {"audio_rtp", "video_rtp", "screen_rtp"})
        pinBranchSsrc(d, bin, branch);
}

// Names the pad of webrtcbin a branch's RTP goes into with the stream id the service was told.
// webrtcbin gives each branch whichever pad it links first, so the pad is found through its branch.
void nameStream(GstElement* pipeline, const char* branch, const QString& stream)
{
    if (stream.isEmpty())
        return;
    GstElement* rtp = gst_bin_get_by_name(GST_BIN(pipeline), branch);
    GstPad* out = rtp ? gst_element_get_static_pad(rtp, "src") : nullptr;
    if (GstPad* sink = out ? gst_pad_get_peer(out) : nullptr) {
        g_object_set(sink, "msid", stream.toUtf8().constData(), nullptr);
        gst_object_unref(sink);
    }
    if (out)
        gst_object_unref(out);
    if (rtp)
        gst_object_unref(rtp);
}

} // namespace

void GstWebRtcPeer::Private::watchPreview()
{
    GstElement* preview = gst_bin_get_by_name(GST_BIN(pipeline), "preview");
    if (!preview)
        return;
    setTrack(preview, QString::fromLatin1(kPreviewTrack));
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onVideoSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(preview), &callbacks, this, nullptr);
    gst_object_unref(preview);
}

bool GstWebRtcPeer::start(const Sources& sources, QString* error)
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    QString description = QStringLiteral("webrtcbin name=webrtc bundle-policy=max-bundle ");
    setAudioSink(sources.audioSink, sources.audioSinkDevice);
    if (sources.publishAudio)
        description += microphoneBranch(sources) + QStringLiteral(" ! webrtc. ");
    if (sources.publishVideo) {
        QString preview;
        description += cameraBranch(sources, &preview) + QStringLiteral(" ! webrtc. ") + preview;
    }
    if (sources.screen)
        description += *sources.screen;
    // The lasting playback mix: a silent live input keeps it (and the echo probe after it) running
    // before and between remote tracks, so the canceller always has the far side's audio.
    if (sources.playbackMix && hasElement("audiomixer")) {
        _d->echoProbe = echoCancellationAvailable() ? QStringLiteral("tolvik_echo_%1").arg(quintptr(_d.get()), 0, 16)
                                                    : QString();
        description += QStringLiteral("audiotestsrc is-live=true wave=silence samplesperbuffer=480 ! %1 ! "
                                      "audiomixer name=mix ! %1 ! ")
                           .arg(QLatin1String(kMixCaps))
            + (_d->echoProbe.isEmpty() ? QString() : QStringLiteral("webrtcechoprobe name=%1 ! ").arg(_d->echoProbe))
            + QStringLiteral("audioconvert name=playout ");
    }
    GError* failure = nullptr;
    GstElement* pipeline = gst_parse_launch(description.toUtf8().constData(), &failure);
    if (!pipeline || failure) {
        if (error)
            *error = failure ? QString::fromUtf8(failure->message) : QStringLiteral("no pipeline");
        g_clear_error(&failure);
        if (pipeline)
            gst_object_unref(pipeline);
        return false;
    }
    if (!GST_IS_PIPELINE(pipeline)) {
        // A description of one element (a peer that only receives) parses to that element.
        GstElement* alone = pipeline;
        pipeline = gst_pipeline_new(nullptr);
        gst_bin_add(GST_BIN(pipeline), alone);
    }
    _d->pipeline = pipeline;
    giveSctpAssociationsOwnIds(GST_BIN(pipeline));
    ++gstWebRtcPeerPipelineCount;
    setNamedDevice(pipeline, "capture_audio", sources.publishAudio ? sources.audioDevice : std::nullopt);
    setNamedDevice(pipeline, "capture_video", sources.publishVideo ? sources.videoDevice : std::nullopt);
    _d->webrtc = gst_bin_get_by_name(GST_BIN(pipeline), "webrtc");
    pinBranchSsrcs(_d.get(), pipeline);
    if (GstElement* rtpbin = gst_bin_get_by_name(GST_BIN(_d->webrtc), "rtpbin")) {
        g_signal_connect(rtpbin, "pad-added", G_CALLBACK(onRtpBinPad), _d.get());
        gst_object_unref(rtpbin);
    }
    _d->watchPreview();
    if (GstElement* mix = gst_bin_get_by_name(GST_BIN(pipeline), "mix")) {
        // The pipeline owns it; the peer reads it for as long as the pipeline lives.
        _d->mix = mix;
        gst_object_unref(mix);
        GstElement* output = makeOutput(_d.get());
        GstElement* playout = gst_bin_get_by_name(GST_BIN(pipeline), "playout");
        const bool linked = output && gst_bin_add(GST_BIN(pipeline), output) && gst_element_link(playout, output);
        gst_object_unref(playout);
        if (!linked) {
            if (error)
                *error = QStringLiteral("the audio output would not link");
            return false;
        }
    }
    _d->publishing = sources.publishAudio || sources.publishVideo || sources.screen.has_value();
    // The offer names each track by the id the service was told when it was added.
    nameStream(pipeline, "audio_rtp", sources.publishAudio ? sources.audioStreamId : QString());
    nameStream(pipeline, "video_rtp", sources.publishVideo ? sources.videoStreamId : QString());
    nameStream(pipeline, "screen_rtp", sources.screen ? sources.screenStreamId : QString());
    g_signal_connect(_d->webrtc, "on-negotiation-needed", G_CALLBACK(onNegotiationNeeded), _d.get());
    g_signal_connect(_d->webrtc, "on-ice-candidate", G_CALLBACK(onIceCandidate), _d.get());
    g_signal_connect(_d->webrtc, "pad-added", G_CALLBACK(onIncomingPad), _d.get());
    g_signal_connect(_d->webrtc, "notify::signaling-state", G_CALLBACK(onSignalingState), _d.get());
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, onBusMessage, _d.get(), nullptr);
    gst_object_unref(bus);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        if (error)
            *error = QStringLiteral("the pipeline would not play");
        return false;
    }
    return true;
}

bool GstWebRtcPeer::hasTrack(Track track) const
{
    if (!_d->pipeline)
        return false;
    const char* rtp = track == Track::microphone ? "audio_rtp" : track == Track::camera ? "video_rtp" : "screen_rtp";
    GstElement* there = _d->named(rtp);
    if (!there)
        return false;
    gst_object_unref(there);
    return true;
}

bool GstWebRtcPeer::addTrack(Track track, const Sources& sources, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!_d->pipeline || !_d->webrtc)
        return fail(QStringLiteral("the peer is not started"));
    const char* rtp = track == Track::microphone ? "audio_rtp" : track == Track::camera ? "video_rtp" : "screen_rtp";
    if (GstElement* there = _d->named(rtp)) {
        gst_object_unref(there);
        return fail(QStringLiteral("the peer sends that track already"));
    }
    QString preview;
    QString branch;
    switch (track) {
    case Track::microphone:
        branch = microphoneBranch(sources);
        break;
    case Track::camera:
        branch = cameraBranch(sources, &preview);
        break;
    case Track::screen: {
        // The share's branch ends in webrtcbin; here its RTP is the bin's open end instead.
        if (!sources.screen)
            return fail(QStringLiteral("no screen to share"));
        branch = sources.screen->trimmed();
        static const QLatin1String intoWebrtc("! webrtc.");
        if (!branch.endsWith(intoWebrtc))
            return fail(QStringLiteral("the screen branch does not end in the peer"));
        branch.chop(intoWebrtc.size());
        break;
    }
    }
    GError* failure = nullptr;
    // The branch's one open end, its RTP, becomes the bin's source pad.
    GstElement* bin = gst_parse_bin_from_description((branch + QLatin1Char(' ') + preview).toUtf8().constData(), TRUE,
                                                     &failure);
    if (!bin || failure) {
        const QString why = failure ? QString::fromUtf8(failure->message) : QStringLiteral("no branch");
        g_clear_error(&failure);
        if (bin)
            gst_object_unref(bin);
        return fail(why);
    }
    if (track != Track::screen)
        setNamedDevice(bin, track == Track::microphone ? "capture_audio" : "capture_video",
                       track == Track::microphone ? sources.audioDevice : sources.videoDevice);
    const QString stream = track == Track::microphone ? sources.audioStreamId
        : track == Track::camera                      ? sources.videoStreamId
                                                      : sources.screenStreamId;
    gst_object_ref_sink(bin);
    pinBranchSsrcs(_d.get(), bin);
    if (_d->negotiating() || !_d->heldTracks.empty()) {
        // Behind the tracks held already, so they join in the order they came.
        _d->heldTracks.push_back(Private::HeldTrack{track, bin, stream});
        _d->applyHeldTracks();
        return true;
    }
    const bool linked = _d->linkTrack(bin, stream, error);
    gst_object_unref(bin);
    return linked;
}

namespace {

// The elements of a branch that ends in `last`, from its source on: each one's only input comes
// from the one before. A branch added by addTrack is one bin; one from start() lies loose in the
// pipeline.
std::vector<GstElement*> screenBranchElements(GstElement* pipeline, GstElement* last)
{
    std::vector<GstElement*> chain;
    if (GST_OBJECT_PARENT(last) != GST_OBJECT(pipeline)) {
        chain.push_back(GST_ELEMENT(GST_OBJECT_PARENT(last)));
        return chain;
    }
    for (GstElement* element = last; element;) {
        chain.insert(chain.begin(), element);
        GstElement* before = nullptr;
        if (element->numsinkpads == 1) {
            GstPad* in = GST_PAD(element->sinkpads->data);
            if (GstPad* peer = gst_pad_get_peer(in)) {
                before = gst_pad_get_parent_element(peer);
                gst_object_unref(peer);
                if (before)
                    gst_object_unref(before); // the pipeline holds it
            }
        }
        element = before;
    }
    return chain;
}

} // namespace

bool GstWebRtcPeer::removeScreen()
{
    if (!_d->pipeline || !_d->webrtc)
        return false;
    for (auto held = _d->heldTracks.begin(); held != _d->heldTracks.end(); ++held) {
        if (held->track == Track::screen) {
            gst_object_unref(held->bin);
            _d->heldTracks.erase(held);
            return true;
        }
    }
    GstElement* rtp = gst_bin_get_by_name(GST_BIN(_d->pipeline), "screen_rtp");
    if (!rtp)
        return false;
    const std::vector<GstElement*> branch = screenBranchElements(_d->pipeline, rtp);
    gst_object_unref(rtp);
    // The branch's last element (a bin's ghost pad, or the RTP's own) feeds webrtcbin's pad.
    GstPad* out = gst_element_get_static_pad(branch.back(), "src");
    GstPad* sink = out ? gst_pad_get_peer(out) : nullptr;
    if (!sink || GST_OBJECT_PARENT(sink) != GST_OBJECT(_d->webrtc)) {
        if (sink)
            gst_object_unref(sink);
        if (out)
            gst_object_unref(out);
        return false;
    }
    // The section stays in every later offer (sections are never taken out), sending nothing; the
    // direction's change is what makes webrtcbin ask for the offer that says so.
    GObject* transceiver = nullptr;
    g_object_get(sink, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE, nullptr);
        g_object_unref(transceiver);
    }
    // The capture stops first, so no streaming thread pushes into the pad as it goes.
    for (GstElement* element : branch) {
        gst_element_set_locked_state(element, TRUE);
        gst_element_set_state(element, GST_STATE_NULL);
    }
    gst_pad_unlink(out, sink);
    gst_element_release_request_pad(_d->webrtc, sink);
    gst_object_unref(sink);
    gst_object_unref(out);
    for (GstElement* element : branch)
        gst_bin_remove(GST_BIN(_d->pipeline), element);
    return true;
}

int GstWebRtcPeer::heldTracks() const
{
    return int(_d->heldTracks.size());
}

bool GstWebRtcPeer::Private::negotiating() const
{
    if (offersInFlight > 0 || descriptionsInFlight > 0)
        return true;
    GstWebRTCSignalingState state = GST_WEBRTC_SIGNALING_STATE_STABLE;
    g_object_get(webrtc, "signaling-state", &state, nullptr);
    return state != GST_WEBRTC_SIGNALING_STATE_STABLE;
}

void GstWebRtcPeer::Private::applyHeldTracks()
{
    while (!heldTracks.empty() && webrtc && !negotiating()) {
        HeldTrack held = heldTracks.front();
        heldTracks.pop_front();
        QString why;
        const bool linked = linkTrack(held.bin, held.stream, &why);
        gst_object_unref(held.bin);
        if (!linked)
            Q_EMIT owner->trackFailed(why);
    }
}

bool GstWebRtcPeer::Private::linkTrack(GstElement* bin, const QString& stream, QString* error)
{
    // Offers again once webrtcbin asks (its new transceiver needs negotiating): set before the pad
    // is asked for, as webrtcbin may ask at once on its own thread.
    publishing = true;
    gst_bin_add(GST_BIN(pipeline), bin);
    GstPad* out = gst_element_get_static_pad(bin, "src");
    GstPadTemplate* templ = gst_element_get_pad_template(webrtc, "sink_%u");
    GstPad* sink = out ? gst_element_request_pad(webrtc, templ, nullptr, nullptr) : nullptr;
    if (sink && !stream.isEmpty())
        g_object_set(sink, "msid", stream.toUtf8().constData(), nullptr);
    // webrtcbin may hand the pad the section a removed share left inactive: it sends again.
    GObject* transceiver = nullptr;
    if (sink)
        g_object_get(sink, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        GstWebRTCRTPTransceiverDirection direction = GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV;
        g_object_get(transceiver, "direction", &direction, nullptr);
        if (direction == GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE)
            g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV, nullptr);
        g_object_unref(transceiver);
    }
    const bool linked = sink && gst_pad_link(out, sink) == GST_PAD_LINK_OK;
    if (sink)
        gst_object_unref(sink);
    if (out)
        gst_object_unref(out);
    if (!linked) {
        gst_element_set_state(bin, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(pipeline), bin);
        if (error)
            *error = QStringLiteral("the track would not link");
        return false;
    }
    watchPreview();
    gst_element_sync_state_with_parent(bin);
    return true;
}

GstElement* GstWebRtcPeer::Private::named(const char* name) const
{
    if (!pipeline)
        return nullptr;
    if (GstElement* element = gst_bin_get_by_name(GST_BIN(pipeline), name))
        return element;
    for (const HeldTrack& held : heldTracks) {
        if (GstElement* element = gst_bin_get_by_name(GST_BIN(held.bin), name))
            return element;
    }
    return nullptr;
}

QString GstWebRtcPeer::withInactiveAsSendOnly(const QString& offerSdp)
{
    QStringList lines = offerSdp.split(QStringLiteral("\r\n"));
    for (QString& line : lines) {
        if (line == QLatin1String("a=inactive"))
            line = QStringLiteral("a=sendonly");
    }
    return lines.join(QStringLiteral("\r\n"));
}

void GstWebRtcPeer::createOffer()
{
    if (!_d->webrtc)
        return;
    ++_d->offersInFlight;
    GstPromise* promise = gst_promise_new_with_change_func(onOfferCreated, _d.get(), nullptr);
    g_signal_emit_by_name(_d->webrtc, "create-offer", nullptr, promise);
}

bool GstWebRtcPeer::setRemoteDescription(const QString& type, const QString& sdp)
{
    if (!_d->webrtc)
        return false;
    const bool offer = type == QLatin1String("offer");
    GstSDPMessage* message = nullptr;
    const QString text = offer ? withInactiveAsSendOnly(sdp) : sdp;
    if (gst_sdp_message_new_from_text(text.toUtf8().constData(), &message) != GST_SDP_OK) {
        if (message)
            gst_sdp_message_free(message);
        return false;
    }
    // webrtcbin 1.22 writes past its transceivers when an answer has fewer m-lines than our
    // offer (or more): such an answer is refused before it gets there.
    if (!offer && gst_sdp_message_medias_len(message) != _d->offeredMedia.load()) {
        gst_sdp_message_free(message);
        return false;
    }
    _d->noteSsrcKinds(text);
    _d->noteRemoteSsrcs(text);
    if (offer)
        _d->noteTracks(text);
    GstWebRTCSessionDescription* description = gst_webrtc_session_description_new(
        offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, message);
    ++_d->descriptionsInFlight;
    GstPromise* promise = gst_promise_new_with_change_func(offer ? onRemoteOfferSet : onDescriptionSet, _d.get(), nullptr);
    g_signal_emit_by_name(_d->webrtc, "set-remote-description", description, promise);
    gst_webrtc_session_description_free(description);
    return true;
}

void GstWebRtcPeer::addIceCandidate(int mlineIndex, const QString& candidate)
{
    if (_d->webrtc)
        g_signal_emit_by_name(_d->webrtc, "add-ice-candidate", guint(mlineIndex), candidate.toUtf8().constData());
}

void GstWebRtcPeer::setMicrophoneMuted(bool muted)
{
    if (!_d->pipeline)
        return;
    if (GstElement* volume = _d->named("microphone")) {
        g_object_set(volume, "mute", gboolean(muted), nullptr);
        gst_object_unref(volume);
    }
}

} // namespace tolvik

namespace tolvik {

void GstWebRtcPeer::setMicrophoneGain(double gain)
{
    if (!_d->pipeline)
        return;
    if (GstElement* volume = _d->named("microphone")) {
        g_object_set(volume, "volume", std::clamp(gain, 0.0, 1.0), nullptr);
        gst_object_unref(volume);
    }
}

void GstWebRtcPeer::setCameraMuted(bool muted)
{
    if (!_d->pipeline)
        return;
    if (GstElement* valve = _d->named("camera")) {
        g_object_set(valve, "drop", gboolean(muted), nullptr);
        gst_object_unref(valve);
    }
}

} // namespace tolvik

namespace tolvik {

namespace {

QString camelCase(const char* name)
{
    QString out;
    bool upper = false;
    for (const char* c = name; *c; ++c) {
        if (*c == '-' || *c == '_') {
            upper = true;
            continue;
        }
        out.append(upper ? QChar::fromLatin1(*c).toUpper() : QChar::fromLatin1(*c));
        upper = false;
    }
    return out;
}

gboolean addStatField(GQuark field, const GValue* value, gpointer data)
{
    auto* report = static_cast<QJsonObject*>(data);
    const QString key = camelCase(g_quark_to_string(field));
    const GType type = G_VALUE_TYPE(value);
    if (G_TYPE_IS_ENUM(type)) {
        GEnumClass* values = static_cast<GEnumClass*>(g_type_class_ref(type));
        const GEnumValue* named = g_enum_get_value(values, g_value_get_enum(value));
        report->insert(key, named ? QString::fromUtf8(named->value_nick) : QString());
        g_type_class_unref(values);
    } else if (type == G_TYPE_STRING) {
        report->insert(key, QString::fromUtf8(g_value_get_string(value)));
    } else if (type == G_TYPE_BOOLEAN) {
        report->insert(key, bool(g_value_get_boolean(value)));
    } else if (g_value_type_transformable(type, G_TYPE_DOUBLE)) {
        GValue number = G_VALUE_INIT;
        g_value_init(&number, G_TYPE_DOUBLE);
        if (g_value_transform(value, &number))
            report->insert(key, g_value_get_double(&number));
        g_value_unset(&number);
    }
    return TRUE;
}

struct StatsRequest
{
    GstWebRtcPeer::Private* d = nullptr;
    std::function<void(QList<QJsonObject>)> done;
};

gboolean addReport(GQuark, const GValue* value, gpointer data)
{
    auto* reports = static_cast<QList<QJsonObject>*>(data);
    if (G_VALUE_TYPE(value) != GST_TYPE_STRUCTURE)
        return TRUE;
    QJsonObject report;
    gst_structure_foreach(gst_value_get_structure(value), addStatField, &report);
    if (report.contains(QStringLiteral("type")))
        reports->append(report);
    return TRUE;
}

void onStats(GstPromise* promise, gpointer data)
{
    auto* request = static_cast<StatsRequest*>(data);
    QList<QJsonObject> reports;
    const GstStructure* reply
        = gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED ? gst_promise_get_reply(promise) : nullptr;
    if (reply)
        gst_structure_foreach(reply, addReport, &reports);
    gst_promise_unref(promise);
    GstWebRtcPeer::Private* d = request->d;
    auto done = std::move(request->done);
    delete request;
    d->post([d, reports = std::move(reports), done = std::move(done)]() mutable {
        d->finishStats(reports);
        done(std::move(reports));
    });
}

} // namespace

void GstWebRtcPeer::Private::finishStats(QList<QJsonObject>& reports)
{
    // webrtcbin 1.22 gives every stream of a bundle the same codec and kind: the descriptions'
    // SSRC lines tell audio from video, and a sender's codec reports name their stream's SSRC.
    QHash<qint64, QString> kinds = kindBySsrc;
    for (const QJsonObject& report : reports) {
        if (report.value(QStringLiteral("type")).toString() == QLatin1String("codec")
            && report.contains(QStringLiteral("ssrc"))) {
            const QString mime = report.value(QStringLiteral("mimeType")).toString().toLower();
            kinds.insert(qint64(report.value(QStringLiteral("ssrc")).toDouble()),
                              mime.startsWith(QLatin1String("video")) ? QStringLiteral("video")
                                                                      : QStringLiteral("audio"));
        }
    }
    for (QJsonObject& report : reports) {
        const QString type = report.value(QStringLiteral("type")).toString();
        if (!type.endsWith(QLatin1String("-rtp")))
            continue;
        const QString kind = kinds.value(qint64(report.value(QStringLiteral("ssrc")).toDouble()));
        if (!kind.isEmpty())
            report.insert(QStringLiteral("kind"), kind);
        // Bits per second since the previous request, from the byte counters and timestamps.
        const QString bytesKey = report.contains(QStringLiteral("bytesReceived")) ? QStringLiteral("bytesReceived")
                                                                                   : QStringLiteral("bytesSent");
        if (!report.contains(bytesKey) || !report.contains(QStringLiteral("timestamp")))
            continue;
        const QString id = report.value(QStringLiteral("id")).toString();
        const double at = report.value(QStringLiteral("timestamp")).toDouble();
        const double bytes = report.value(bytesKey).toDouble();
        const auto previous = lastBytes.constFind(id);
        if (previous != lastBytes.constEnd() && at > previous->first && bytes >= previous->second)
            report.insert(QStringLiteral("bitrate"), (bytes - previous->second) * 8000.0 / (at - previous->first));
        lastBytes.insert(id, qMakePair(at, bytes));
    }
}

namespace {

QString peerStateNick(GstElement* webrtc, const char* property, GType type)
{
    gint value = 0;
    g_object_get(webrtc, property, &value, nullptr);
    auto* klass = static_cast<GEnumClass*>(g_type_class_ref(type));
    const GEnumValue* named = g_enum_get_value(klass, value);
    QString out = named ? QString::fromUtf8(named->value_nick) : QString::number(value);
    g_type_class_unref(klass);
    return out;
}

} // namespace

GstWebRtcPeer::ReceivingState GstWebRtcPeer::receiving() const
{
    ReceivingState state;
    if (_d->webrtc) {
        state.signaling = peerStateNick(_d->webrtc, "signaling-state", GST_TYPE_WEBRTC_SIGNALING_STATE);
        state.connection = peerStateNick(_d->webrtc, "connection-state", GST_TYPE_WEBRTC_PEER_CONNECTION_STATE);
        state.ice = peerStateNick(_d->webrtc, "ice-connection-state", GST_TYPE_WEBRTC_ICE_CONNECTION_STATE);
    }
    {
        const std::lock_guard<std::mutex> lock(_d->sinkLock);
        for (auto it = _d->trackByMid.cbegin(); it != _d->trackByMid.cend(); ++it)
            state.tracksByMid.append({it.key(), it.value()});
        state.decoders = _d->decoders;
    }
    std::sort(state.tracksByMid.begin(), state.tracksByMid.end());
    const std::lock_guard<std::mutex> lock(_d->ssrcLock);
    for (const auto& [ssrc, packets] : _d->arrivedBySsrc)
        state.rtp.append(ReceivedRtp{ssrc, _d->remoteSsrcs.count(ssrc) > 0, packets});
    return state;
}

void GstWebRtcPeer::requestStats(std::function<void(QList<QJsonObject>)> done)
{
    if (!_d->webrtc) {
        done({});
        return;
    }
    auto* request = new StatsRequest{_d.get(), std::move(done)};
    GstPromise* promise = gst_promise_new_with_change_func(onStats, request, nullptr);
    g_signal_emit_by_name(_d->webrtc, "get-stats", nullptr, promise);
}

} // namespace tolvik

namespace tolvik {

namespace {

// Puts `next` in place of the playback mix's output once no buffer is passing (the probe holds a
// reference to it until removed).
GstPadProbeReturn onPlayoutIdle(GstPad* pad, GstPadProbeInfo*, gpointer data)
{
    auto* next = static_cast<GstElement*>(data);
    GstElement* playout = gst_pad_get_parent_element(pad);
    GstObject* parent = playout ? gst_object_get_parent(GST_OBJECT(playout)) : nullptr;
    if (playout)
        gst_object_unref(playout);
    if (!parent)
        return GST_PAD_PROBE_REMOVE;
    GstBin* bin = GST_BIN(parent);
    if (GstPad* peer = gst_pad_get_peer(pad)) {
        GstElement* old = gst_pad_get_parent_element(peer);
        gst_pad_unlink(pad, peer);
        gst_object_unref(peer);
        if (old) {
            gst_element_set_state(old, GST_STATE_NULL);
            gst_bin_remove(bin, old);
            gst_object_unref(old);
        }
    }
    if (gst_bin_add(bin, next)) {
        GstPad* input = gst_element_get_static_pad(next, "sink");
        gst_pad_link(pad, input);
        gst_object_unref(input);
        gst_element_sync_state_with_parent(next);
    }
    gst_object_unref(parent);
    return GST_PAD_PROBE_REMOVE;
}

} // namespace

void GstWebRtcPeer::setAudioSink(const QString& sink, const std::optional<QString>& device)
{
    {
        const std::lock_guard<std::mutex> lock(_d->sinkLock);
        _d->audioSink = sink.isEmpty() ? QStringLiteral("fakesink") : sink;
        _d->audioSinkDevice = device;
    }
    if (!_d->mix)
        return;
    // The mix plays on: its output moves to the new sink between two buffers.
    GstElement* next = makeOutput(_d.get());
    GstElement* playout = gst_bin_get_by_name(GST_BIN(_d->pipeline), "playout");
    if (!next || !playout) {
        if (next)
            gst_object_unref(next);
        if (playout)
            gst_object_unref(playout);
        return;
    }
    GstPad* out = gst_element_get_static_pad(playout, "src");
    gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_IDLE, onPlayoutIdle, gst_object_ref_sink(next), gst_object_unref);
    gst_object_unref(out);
    gst_object_unref(playout);
}

} // namespace tolvik

namespace tolvik {

void GstWebRtcPeer::setPlaybackGain(double gain)
{
    gain = std::clamp(gain, 0.0, 1.0);
    {
        const std::lock_guard<std::mutex> lock(_d->sinkLock);
        _d->playbackGain = gain;
    }
    if (!_d->pipeline)
        return;
    // Every remote audio chain has its own "gain" element.
    GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(_d->pipeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        if (g_strcmp0(GST_OBJECT_NAME(element), "gain") == 0) {
            const QString track = trackOf(element);
            const std::lock_guard<std::mutex> lock(_d->sinkLock);
            if (track.isEmpty() || !_d->trackGains.contains(track))
                g_object_set(element, "volume", gain, nullptr);
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
}

} // namespace tolvik

namespace tolvik {

QString GstWebRtcPeer::trackIdOfStream(const QString& streamId)
{
    const qsizetype bar = streamId.indexOf(QLatin1Char('|'));
    return bar < 0 ? streamId : streamId.mid(bar + 1);
}

void GstWebRtcPeer::Private::noteTracks(const QString& sdp)
{
    const std::map<QString, QString> streams = sdpStreamIdsByMid(sdp);
    const std::lock_guard<std::mutex> lock(sinkLock);
    for (const auto& [mid, stream] : streams)
        trackByMid.insert(mid, trackIdOfStream(stream));
}

void GstWebRtcPeer::Private::noteRemoteSsrcs(const QString& sdp)
{
    // Kept for the connection's life: a stream the far side stopped naming may still be on its way.
    const std::lock_guard<std::mutex> lock(ssrcLock);
    for (const QString& line : sdp.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.startsWith(QLatin1String("a=ssrc:")))
            continue;
        bool ok = false;
        const quint32 ssrc = trimmed.mid(7).section(QLatin1Char(' '), 0, 0).toUInt(&ok);
        if (ok)
            remoteSsrcs.insert(ssrc);
    }
}

void GstWebRtcPeer::setTrackPlaybackGain(const QString& trackId, double gain)
{
    gain = std::clamp(gain, 0.0, 1.0);
    {
        const std::lock_guard<std::mutex> lock(_d->sinkLock);
        _d->trackGains.insert(trackId, gain);
    }
    if (!_d->pipeline)
        return;
    GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(_d->pipeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        auto* element = GST_ELEMENT(g_value_get_object(&item));
        if (g_strcmp0(GST_OBJECT_NAME(element), "gain") == 0 && trackOf(element) == trackId)
            g_object_set(element, "volume", gain, nullptr);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
}

} // namespace tolvik
