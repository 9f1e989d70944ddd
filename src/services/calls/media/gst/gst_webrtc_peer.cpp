#include "services/calls/media/gst/gst_webrtc_peer.h"

#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#include <gst/webrtc/webrtc.h>

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <atomic>

namespace tolvik {

struct GstWebRtcPeer::Private
{
    GstWebRtcPeer* owner = nullptr;
    GstElement* pipeline = nullptr;
    GstElement* webrtc = nullptr;
    bool publishing = false;
    // m-lines of the last offer we made; an answer must have as many (set on webrtcbin's thread).
    std::atomic<guint> offeredMedia{0};

    // Runs `call` on the owner's thread; dropped once the owner is gone.
    template <typename F>
    void post(F call)
    {
        QMetaObject::invokeMethod(owner, std::move(call), Qt::QueuedConnection);
    }
};

namespace {

bool hasElement(const char* name)
{
    GstElementFactory* factory = gst_element_factory_find(name);
    if (!factory)
        return false;
    gst_object_unref(factory);
    return true;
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
    if (!offer)
        return;
    d->offeredMedia = gst_sdp_message_medias_len(offer->sdp);
    g_signal_emit_by_name(d->webrtc, "set-local-description", offer, nullptr);
    gchar* text = gst_sdp_message_as_text(offer->sdp);
    const QString sdp = QString::fromUtf8(text);
    g_free(text);
    gst_webrtc_session_description_free(offer);
    d->post([d, sdp] { Q_EMIT d->owner->localDescription(QStringLiteral("offer"), sdp); });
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
    if (!answer)
        return;
    g_signal_emit_by_name(d->webrtc, "set-local-description", answer, nullptr);
    gchar* text = gst_sdp_message_as_text(answer->sdp);
    const QString sdp = QString::fromUtf8(text);
    g_free(text);
    gst_webrtc_session_description_free(answer);
    d->post([d, sdp] { Q_EMIT d->owner->localDescription(QStringLiteral("answer"), sdp); });
}

void onRemoteOfferSet(GstPromise* promise, gpointer data)
{
    auto* d = static_cast<GstWebRtcPeer::Private*>(data);
    const bool set = gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED;
    gst_promise_unref(promise);
    if (!set)
        return;
    GstPromise* answer = gst_promise_new_with_change_func(onAnswerCreated, d, nullptr);
    g_signal_emit_by_name(d->webrtc, "create-answer", nullptr, answer);
}

void onNegotiationNeeded(GstElement*, gpointer data)
{
    auto* d = static_cast<GstWebRtcPeer::Private*>(data);
    if (d->publishing)
        d->post([d] { d->owner->createOffer(); });
}

void onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data)
{
    auto* d = static_cast<GstWebRtcPeer::Private*>(data);
    const QString text = QString::fromUtf8(candidate);
    const int index = int(mline);
    d->post([d, index, text] { Q_EMIT d->owner->iceCandidate(index, text); });
}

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
        d->post([d, frame] { Q_EMIT d->owner->videoFrame(frame); });
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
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
    gst_bin_add(GST_BIN(d->pipeline), bin);
    gst_element_sync_state_with_parent(bin);
    GstPad* sinkPad = gst_element_get_static_pad(bin, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
    return bin;
}

void onDecodedPad(GstElement*, GstPad* pad, gpointer data)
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
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = onVideoSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, d, nullptr);
        gst_object_unref(sink);
    } else if (audio) {
        addChain(d, pad, "queue ! audioconvert ! level interval=100000000 post-messages=true ! fakesink sync=false");
    }
}

void onIncomingPad(GstElement*, GstPad* pad, gpointer data)
{
    auto* d = static_cast<GstWebRtcPeer::Private*>(data);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    GstElement* decode = gst_element_factory_make("decodebin", nullptr);
    g_signal_connect(decode, "pad-added", G_CALLBACK(onDecodedPad), d);
    gst_bin_add(GST_BIN(d->pipeline), decode);
    gst_element_sync_state_with_parent(decode);
    GstPad* sinkPad = gst_element_get_static_pad(decode, "sink");
    gst_pad_link(pad, sinkPad);
    gst_object_unref(sinkPad);
}

GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data)
{
    auto* d = static_cast<GstWebRtcPeer::Private*>(data);
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT) {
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
            d->post([d, loudest] { Q_EMIT d->owner->audioLevel(loudest); });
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
    if (_d->pipeline) {
        // Stops every streaming thread before the callbacks' data goes away.
        gst_element_set_state(_d->pipeline, GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(_d->pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(_d->webrtc);
        gst_object_unref(_d->pipeline);
    }
}

bool GstWebRtcPeer::available()
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    for (const char* name : {"webrtcbin", "nicesrc", "valve", "opusenc", "opusdec", "vp8enc", "vp8dec", "rtpopuspay",
                             "rtpvp8pay", "appsink", "level"}) {
        if (!hasElement(name))
            return false;
    }
    return true;
}

bool GstWebRtcPeer::start(const Sources& sources, QString* error)
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    QString description = QStringLiteral("webrtcbin name=webrtc bundle-policy=max-bundle ");
    if (sources.publishAudio)
        description += sources.audio
            + QStringLiteral(" ! audioconvert ! audioresample ! volume name=microphone ! "
                             "audio/x-raw,rate=48000,channels=1 ! opusenc ! rtpopuspay pt=111 ! "
                             "application/x-rtp,media=audio,encoding-name=OPUS,payload=111 ! webrtc. ");
    if (sources.publishVideo)
        description += sources.video
            + QStringLiteral(" ! valve name=camera drop=false ! videoconvert ! videoscale ! video/x-raw,width=640,height=480,framerate=30/1 ! "
                             "vp8enc deadline=1 cpu-used=8 keyframe-max-dist=30 ! rtpvp8pay pt=96 ! "
                             "application/x-rtp,media=video,encoding-name=VP8,payload=96 ! webrtc. ");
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
    _d->webrtc = gst_bin_get_by_name(GST_BIN(pipeline), "webrtc");
    _d->publishing = sources.publishAudio || sources.publishVideo;
    g_signal_connect(_d->webrtc, "on-negotiation-needed", G_CALLBACK(onNegotiationNeeded), _d.get());
    g_signal_connect(_d->webrtc, "on-ice-candidate", G_CALLBACK(onIceCandidate), _d.get());
    g_signal_connect(_d->webrtc, "pad-added", G_CALLBACK(onIncomingPad), _d.get());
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
    GstWebRTCSessionDescription* description = gst_webrtc_session_description_new(
        offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, message);
    GstPromise* promise = offer ? gst_promise_new_with_change_func(onRemoteOfferSet, _d.get(), nullptr) : nullptr;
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
    if (GstElement* volume = gst_bin_get_by_name(GST_BIN(_d->pipeline), "microphone")) {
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
    if (GstElement* volume = gst_bin_get_by_name(GST_BIN(_d->pipeline), "microphone")) {
        g_object_set(volume, "volume", std::clamp(gain, 0.0, 1.0), nullptr);
        gst_object_unref(volume);
    }
}

void GstWebRtcPeer::setCameraMuted(bool muted)
{
    if (!_d->pipeline)
        return;
    if (GstElement* valve = gst_bin_get_by_name(GST_BIN(_d->pipeline), "camera")) {
        g_object_set(valve, "drop", gboolean(muted), nullptr);
        gst_object_unref(valve);
    }
}

} // namespace tolvik
