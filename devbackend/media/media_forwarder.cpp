#include "media/media_forwarder.h"
#include "media/forwarded_track.h"

#include "services/calls/media/gst/gst_stopped.h"
#include "services/calls/media/gst/livekit_signal.h"
#include "services/calls/media/gst/sctp_association_ids.h"
#include "services/calls/media/gst/sdp_streams.h"
#include "services/calls/media/gst/webrtc_candidates.h"

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <QDateTime>
#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace tolvik::devbackend {

namespace lk = livekit;

namespace {

// A reference of its own to a peer element: what a GStreamer thread hands the owner's thread,
// so a peer replaced or gone meanwhile is still a valid object to compare against.
using ElementRef = std::shared_ptr<GstElement>;

ElementRef refOf(GstElement* element)
{
    gst_object_ref(element);
    return ElementRef(element, [](GstElement* held) { gst_object_unref(held); });
}

using ForwarderCount = std::shared_ptr<std::atomic<quint64>>;

GstPadProbeReturn forwarderCountPackets(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    quint64 packets = 1;
    if (info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST)
        packets = gst_buffer_list_length(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
    (*static_cast<ForwarderCount*>(data))->fetch_add(packets, std::memory_order_relaxed);
    return GST_PAD_PROBE_OK;
}

// Counts the RTP passing `pad` into `count`, which the probe keeps alive as long as it is there.
void forwarderCountOn(GstPad* pad, const ForwarderCount& count)
{
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                      forwarderCountPackets, new ForwarderCount(count),
                      [](gpointer data) { delete static_cast<ForwarderCount*>(data); });
}

// One incoming track: the publisher's RTP, split for every subscriber.
struct Source
{
    int from = 0; // the publishing participant's id
    GstElement* tee = nullptr;
    GstCaps* caps = nullptr; // what the subscribers' connections offer for it
    // Named on every forwarded copy as "<participant sid>|<track sid>", as the service's own
    // stream ids read, so a subscriber can tell whose track it is.
    QString msid;
    QString media; // "audio" or "video"
    // What came from the publisher (the tee's input), counted on its streaming thread.
    std::shared_ptr<std::atomic<quint64>> packetsIn = std::make_shared<std::atomic<quint64>>(0);
    ~Source()
    {
        if (caps)
            gst_caps_unref(caps);
    }
};

struct Participant
{
    int id = 0;
    QWebSocket* socket = nullptr;
    MediaForwarder::Grant grant;
    QString sid;
    GstElement* up = nullptr;   // receives what the participant publishes
    GstElement* down = nullptr; // sends everyone else's tracks
    // The service's data channels on `down` (owned references): what others publish as data.
    GstWebRTCDataChannel* reliable = nullptr;
    GstWebRTCDataChannel* lossy = nullptr;
    std::vector<lk::TrackInfo> tracks;
    std::map<QString, QString> cidBySid; // the client's ids of its tracks
    std::map<QString, SdpMsid> msidByMid; // from its last offer
    bool offered = false; // the receiving side has had an offer
    quint32 offerId = 0;  // the number of its last offer, sent back with the answer
    QString offerUfrag;   // the ICE user name of its last offer: the same one renegotiates
    // Counts up with every change told about it, so a client keeps only the newest record.
    quint32 version = 1;
    // What is forwarded to this participant: a queue per source, fed by one of the source's tee pads.
    struct Inbound
    {
        Source* source = nullptr;
        GstElement* queue = nullptr;
        GstPad* teePad = nullptr; // owned reference
        // What its queue handed the subscriber's connection, counted on the queue's thread.
        std::shared_ptr<std::atomic<quint64>> packets;
    };
    std::vector<Inbound> inbound;
    // The sending side's negotiation (owner's thread): from asking webrtcbin for an offer until
    // the client's answer is set. webrtcbin reads stable before answered sections have their
    // transports, and a sink pad asked for meanwhile can meet one without, which it asserts on:
    // tracks arriving then wait in `waiting`, in order, and join once it is done.
    bool subscriberNegotiating = false;
    bool offerAgain = false; // webrtcbin asked for negotiation while one was in flight
    bool offerOnCaps = false; // webrtcbin asked while a linked track had no caps yet
    std::vector<Source*> waiting;
};

} // namespace

struct MediaForwarder::Private
{
    MediaForwarder* owner = nullptr;
    Admit admit;
    Options options;
    // Takes the connections and reads each upgrade's request first: one whose token admits
    // nobody is refused there with 401, as the service does; the rest go to the WebSocket server.
    QTcpServer listener;
    // What the upgrade of each admitted connection said, by its client's port.
    struct Upgrade
    {
        Grant grant;
        QUrlQuery query;
    };
    std::map<quint16, Upgrade> upgrades;
    std::map<QString, QString> roomSids; // by room name
    QWebSocketServer server{QStringLiteral("media"), QWebSocketServer::NonSecureMode};
    GstElement* pipeline = nullptr;
    std::list<std::unique_ptr<Participant>> participants;
    std::vector<std::shared_ptr<Source>> sources;
    int nextId = 1;
    int nextParticipant = 1;
    // Read by the streaming threads' probes: no media goes through while it is held.
    std::atomic<bool> held{false};
    std::vector<std::function<void()>> heldEvents;

    // Runs now, or once it is no longer held.
    void whenRunning(std::function<void()> event)
    {
        if (held)
            heldEvents.push_back(std::move(event));
        else
            event();
    }

    template <typename F>
    void post(F call)
    {
        auto shared = std::make_shared<F>(std::move(call));
        QMetaObject::invokeMethod(
            owner, [this, shared] { whenRunning([shared] { (*shared)(); }); }, Qt::QueuedConnection);
    }

    Participant* find(int id) const
    {
        for (const auto& each : participants) {
            if (each->id == id)
                return each.get();
        }
        return nullptr;
    }

    bool alive(Participant* p) const
    {
        return std::any_of(participants.begin(), participants.end(),
                           [p](const std::unique_ptr<Participant>& each) { return each.get() == p; });
    }

    void send(Participant* p, const lk::SignalResponse& response)
    {
        if (p->socket && p->socket->state() == QAbstractSocket::ConnectedState)
            p->socket->sendBinaryMessage(lk::encodeResponse(response));
    }

    lk::ParticipantInfo infoOf(const Participant& p, lk::ParticipantInfo::State state) const
    {
        lk::ParticipantInfo info;
        info.sid = p.sid;
        info.identity = p.grant.identity;
        info.name = p.grant.identity;
        info.state = state;
        info.isPublisher = !p.tracks.empty();
        info.tracks = QList<lk::TrackInfo>(p.tracks.begin(), p.tracks.end());
        info.version = p.version;
        return info;
    }

    void tellOthers(Participant& about, lk::ParticipantInfo::State state)
    {
        ++about.version;
        lk::SignalResponse update;
        update.kind = lk::SignalResponse::Kind::update;
        update.participants = {infoOf(about, state)};
        for (const auto& other : participants) {
            if (other.get() != &about && other->grant.room == about.grant.room)
                send(other.get(), update);
        }
    }

    void onTcpConnection();
    void readUpgrade(QTcpSocket* socket);
    void onConnection();
    void join(QWebSocket* socket, const Upgrade& upgrade);
    void onRequest(Participant* p, const QByteArray& bytes);
    void leave(Participant* p);
    void dropSources(Participant* p);
    GstElement* makePeer(Participant* p, bool sending);
    // Forwards `source` to `to` now, or once its sending side is done negotiating.
    void link(Source* source, Participant* to);
    void linkNow(Source* source, Participant* to);
    bool subscriberBusy(const Participant& p) const;
    void offerToSubscriber(Participant* p);
    void linkWaiting(Participant* p);
    void subscriberSettled(Participant* p);
    void addSource(const std::shared_ptr<Source>& source, int participant, const ElementRef& up, const QString& mid,
                   const QString& media);
    void removeElement(GstElement* element);
    void dropInbound(const Participant::Inbound& link);
    void relayData(int from, const QString& label, const QByteArray& packet);
};

namespace {

// What a peer's callbacks carry: whose peer it is, looked up again on the owner's thread (the
// participant may have left, or replaced the peer, while GStreamer was busy). A promise's tag
// also holds the peer element itself, for the calls it makes on GStreamer's thread.
struct PeerTag
{
    MediaForwarder::Private* d = nullptr;
    int participant = 0;
    ElementRef webrtc;

    static void destroy(gpointer data, GClosure*) { delete static_cast<PeerTag*>(data); }
    static void destroyPlain(gpointer data) { delete static_cast<PeerTag*>(data); }
};

GstPromise* promiseFor(const PeerTag& tag, GstElement* webrtc, GstPromiseChangeFunc done)
{
    auto* held = new PeerTag{tag.d, tag.participant, refOf(webrtc)};
    return gst_promise_new_with_change_func(done, held, PeerTag::destroyPlain);
}

void onIceCandidate(GstElement* webrtc, guint mline, gchar* candidate, gpointer data)
{
    const auto* tag = static_cast<PeerTag*>(data);
    const QString text = candidateInitJson(QString::fromUtf8(candidate), localMidOf(webrtc, mline), int(mline));
    MediaForwarder::Private* d = tag->d;
    d->post([d, id = tag->participant, peer = refOf(webrtc), text] {
        Participant* p = d->find(id);
        if (!p || (peer.get() != p->up && peer.get() != p->down))
            return;
        lk::SignalResponse response;
        response.kind = lk::SignalResponse::Kind::trickle;
        response.trickle
            = lk::Trickle{text, peer.get() == p->up ? lk::SignalTarget::publisher : lk::SignalTarget::subscriber, false};
        d->send(p, response);
    });
}

// The description a promise replied with, as text (set as the peer's local one); empty when none.
QString descriptionOf(GstPromise* promise, const char* field, GstElement* webrtc)
{
    QString sdp;
    if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED) {
        GstWebRTCSessionDescription* description = nullptr;
        gst_structure_get(gst_promise_get_reply(promise), field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description,
                          nullptr);
        if (description) {
            g_signal_emit_by_name(webrtc, "set-local-description", description, nullptr);
            gchar* text = gst_sdp_message_as_text(description->sdp);
            sdp = QString::fromUtf8(text);
            g_free(text);
            gst_webrtc_session_description_free(description);
        }
    }
    gst_promise_unref(promise);
    return sdp;
}

// Sends a description when the peer that made it is still the participant's.
void sendDescription(const PeerTag& tag, const QString& type, const QString& sdp)
{
    MediaForwarder::Private* d = tag.d;
    d->post([d, id = tag.participant, peer = tag.webrtc, type, sdp] {
        Participant* p = d->find(id);
        const bool offer = type == QLatin1String("offer");
        if (!p || peer.get() != (offer ? p->down : p->up))
            return;
        if (sdp.isEmpty()) {
            // No offer went out: nothing is being negotiated.
            if (offer)
                d->subscriberSettled(p);
            return;
        }
        lk::SignalResponse response;
        response.kind = offer ? lk::SignalResponse::Kind::offer : lk::SignalResponse::Kind::answer;
        response.description = lk::SessionDescription{type, sdp, offer ? 0u : p->offerId};
        d->send(p, response);
    });
}

// An answer webrtcbin is setting, and whose it is: it goes out once set. The publisher sends
// media as soon as it holds our answer, and webrtcbin links what it receives only while setting
// it: a first packet that came before met an unlinked pad and stopped the connection's receiving
// for good (ICE and DTLS up, nothing forwarded).
struct ForwarderAnswerSet
{
    PeerTag tag;
    QString sdp;

    static void destroy(gpointer data) { delete static_cast<ForwarderAnswerSet*>(data); }
};

void onForwarderAnswerSet(GstPromise* promise, gpointer data)
{
    const auto* set = static_cast<ForwarderAnswerSet*>(data);
    gst_promise_wait(promise);
    gst_promise_unref(promise);
    sendDescription(set->tag, QStringLiteral("answer"), set->sdp);
}

void onAnswerCreated(GstPromise* promise, gpointer data)
{
    const auto* tag = static_cast<PeerTag*>(data);
    GstWebRTCSessionDescription* description = nullptr;
    if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED)
        gst_structure_get(gst_promise_get_reply(promise), "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description,
                          nullptr);
    gst_promise_unref(promise);
    if (!description) {
        sendDescription(*tag, QStringLiteral("answer"), QString());
        return;
    }
    gchar* text = gst_sdp_message_as_text(description->sdp);
    auto* set = new ForwarderAnswerSet{PeerTag{tag->d, tag->participant, tag->webrtc}, QString::fromUtf8(text)};
    g_free(text);
    g_signal_emit_by_name(tag->webrtc.get(), "set-local-description", description,
                          gst_promise_new_with_change_func(onForwarderAnswerSet, set, ForwarderAnswerSet::destroy));
    gst_webrtc_session_description_free(description);
}

void onOfferSet(GstPromise* promise, gpointer data)
{
    const auto* tag = static_cast<PeerTag*>(data);
    const bool set = gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED;
    gst_promise_unref(promise);
    if (set) {
        GstElement* webrtc = tag->webrtc.get();
        g_signal_emit_by_name(webrtc, "create-answer", nullptr, promiseFor(*tag, webrtc, onAnswerCreated));
    }
}

// Whether the reply is an offer without m-lines: one webrtcbin makes when it asks for negotiation
// on reaching PLAYING, before the data channels were added.
bool offerIsEmpty(GstPromise* promise)
{
    if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED)
        return false;
    GstWebRTCSessionDescription* description = nullptr;
    gst_structure_get(gst_promise_get_reply(promise), "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description,
                      nullptr);
    const bool empty = description && gst_sdp_message_medias_len(description->sdp) == 0;
    if (description)
        gst_webrtc_session_description_free(description);
    return empty;
}

void onOfferCreated(GstPromise* promise, gpointer data)
{
    const auto* tag = static_cast<PeerTag*>(data);
    GstElement* webrtc = tag->webrtc.get();
    // Such an offer starts no connection; set, it would also hold the channels back until the
    // client answered it. Ask again: the channels are added right after the element starts
    // (a few tries at most; a peer whose channels failed sends what it has).
    static constexpr int kEmptyOfferTries = 20;
    const int tries = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(webrtc), "tolvik-empty-offers"));
    if (tries < kEmptyOfferTries && offerIsEmpty(promise)) {
        gst_promise_unref(promise);
        g_object_set_data(G_OBJECT(webrtc), "tolvik-empty-offers", GINT_TO_POINTER(tries + 1));
        g_signal_emit_by_name(webrtc, "create-offer", nullptr, promiseFor(*tag, webrtc, onOfferCreated));
        return;
    }
    sendDescription(*tag, QStringLiteral("offer"), descriptionOf(promise, "offer", webrtc));
}

// The offer is made from the owner's thread, which knows what is in flight.
void onNegotiationNeeded(GstElement* webrtc, gpointer data)
{
    const auto* tag = static_cast<PeerTag*>(data);
    MediaForwarder::Private* d = tag->d;
    d->post([d, id = tag->participant, peer = refOf(webrtc)] {
        Participant* p = d->find(id);
        if (p && peer.get() == p->down)
            d->offerToSubscriber(p);
    });
}

// The client's answer to the sending side's offer is set (or refused).
void onSubscriberAnswerSet(GstPromise* promise, gpointer data)
{
    const auto* tag = static_cast<PeerTag*>(data);
    gst_promise_wait(promise);
    gst_promise_unref(promise);
    MediaForwarder::Private* d = tag->d;
    d->post([d, id = tag->participant, peer = tag->webrtc] {
        Participant* p = d->find(id);
        if (p && peer.get() == p->down)
            d->subscriberSettled(p);
    });
}

// The signalling state read by `subscriberBusy` changed: what waits may join.
void onSubscriberSignalingState(GObject* webrtc, GParamSpec*, gpointer data)
{
    const auto* tag = static_cast<PeerTag*>(data);
    MediaForwarder::Private* d = tag->d;
    d->post([d, id = tag->participant, peer = refOf(GST_ELEMENT(webrtc))] {
        Participant* p = d->find(id);
        if (p && peer.get() == p->down)
            d->linkWaiting(p);
    });
}

// The mid of the transceiver a pad of webrtcbin belongs to; empty when it has none yet.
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

// What a new source's first packet hands the owner's thread.
struct FirstPacket
{
    MediaForwarder::Private* d = nullptr;
    std::shared_ptr<Source> source;
    int participant = 0;
    ElementRef up;
    QString mid;
    QString media;

    static void destroy(gpointer data) { delete static_cast<FirstPacket*>(data); }
};

GstPadProbeReturn onFirstPacket(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    const auto* first = static_cast<FirstPacket*>(data);
    guint8 head[12];
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (gst_buffer_extract(buffer, 0, head, sizeof head) != sizeof head || (head[0] >> 6) != 2)
        return GST_PAD_PROBE_OK;
    const guint ssrc = (guint(head[8]) << 24) | (guint(head[9]) << 16) | (guint(head[10]) << 8) | guint(head[11]);
    MediaForwarder::Private* d = first->d;
    d->post([d, source = first->source, id = first->participant, up = first->up, mid = first->mid,
             media = first->media, ssrc] {
        gst_caps_set_simple(source->caps, "ssrc", G_TYPE_UINT, ssrc, nullptr);
        d->addSource(source, id, up, mid, media);
    });
    return GST_PAD_PROBE_REMOVE;
}

GstPadProbeReturn onHeldPacket(GstPad*, GstPadProbeInfo*, gpointer data)
{
    return static_cast<MediaForwarder::Private*>(data)->held ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

// A track the participant publishes arrives: it goes into a tee every subscriber draws on, once
// the owner's thread has found which track it is.
void onIncomingPad(GstElement* webrtc, GstPad* pad, gpointer data)
{
    const auto* tag = static_cast<PeerTag*>(data);
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    GstStructure* offered = gst_structure_new_empty("application/x-rtp");
    for (const char* field : {"media", "encoding-name", "payload", "clock-rate", "encoding-params"}) {
        if (const GValue* value = gst_structure_get_value(s, field))
            gst_structure_set_value(offered, field, value);
    }
    const QString media = QString::fromUtf8(gst_structure_get_string(s, "media"));
    gst_caps_unref(caps);
    auto source = std::make_shared<Source>();
    source->tee = gst_element_factory_make("tee", nullptr);
    source->caps = gst_caps_new_full(offered, nullptr);
    source->media = media;
    g_object_set(source->tee, "allow-not-linked", TRUE, nullptr);
    MediaForwarder::Private* d = tag->d;
    gst_bin_add(GST_BIN(d->pipeline), source->tee);
    gst_element_sync_state_with_parent(source->tee);
    GstPad* sink = gst_element_get_static_pad(source->tee, "sink");
    gst_pad_link(pad, sink);
    // Subscribers draw on it from its first packet on: by then its caps name its SSRC, which every
    // offer must carry (as the service's do). Without it a subscriber's webrtcbin cannot map the
    // stream, and an offer made before the caps reached the subscriber's pad would lack it.
    gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_BUFFER, onHeldPacket, d, nullptr);
    forwarderCountOn(sink, source->packetsIn);
    auto* first = new FirstPacket{d, source, tag->participant, refOf(webrtc), midOf(pad), media};
    gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_BUFFER, onFirstPacket, first, FirstPacket::destroy);
    gst_object_unref(sink);
}

} // namespace

namespace {

// A data packet a participant publishes, on GStreamer's thread: relayed from the owner's thread.
void onDataMessage(GstWebRTCDataChannel* channel, GBytes* bytes, gpointer data)
{
    const auto* tag = static_cast<PeerTag*>(data);
    gsize size = 0;
    const auto* raw = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    if (!raw || size == 0 || size > gsize(lk::kMaxSignalBytes))
        return;
    const QByteArray packet(raw, qsizetype(size));
    gchar* label = nullptr;
    g_object_get(channel, "label", &label, nullptr);
    const QString name = QString::fromUtf8(label);
    g_free(label);
    MediaForwarder::Private* d = tag->d;
    d->post([d, id = tag->participant, name, packet] { d->relayData(id, name, packet); });
}

void onDataChannel(GstElement*, GstWebRTCDataChannel* channel, gpointer data)
{
    const auto* tag = static_cast<PeerTag*>(data);
    g_signal_connect_data(channel, "on-message-data", G_CALLBACK(onDataMessage), new PeerTag{tag->d, tag->participant, {}},
                          PeerTag::destroy, GConnectFlags(0));
}

// An offer's whole "a=inactive" lines as "a=sendonly".
QString forwarderInactiveAsSendOnly(const QString& offerSdp)
{
    QStringList lines = offerSdp.split(QStringLiteral("\r\n"));
    for (QString& line : lines) {
        if (line == QLatin1String("a=inactive"))
            line = QStringLiteral("a=sendonly");
    }
    return lines.join(QStringLiteral("\r\n"));
}

// The ICE user name of a description: the session's, else its first m-line's.
QString iceUfragOf(const GstSDPMessage* message)
{
    if (const char* session = gst_sdp_message_get_attribute_val(message, "ice-ufrag"))
        return QString::fromUtf8(session);
    if (gst_sdp_message_medias_len(message) > 0) {
        if (const char* media = gst_sdp_media_get_attribute_val(gst_sdp_message_get_media(message, 0), "ice-ufrag"))
            return QString::fromUtf8(media);
    }
    return {};
}

} // namespace

GstElement* MediaForwarder::Private::makePeer(Participant* p, bool sending)
{
    GstElement* webrtc = gst_element_factory_make("webrtcbin", nullptr);
    g_object_set(webrtc, "bundle-policy", 3 /* max-bundle */, nullptr);
    // Each handler has its own tag, freed with the handler.
    const auto connect = [this, p, webrtc](const char* signal, GCallback callback) {
        g_signal_connect_data(webrtc, signal, callback, new PeerTag{this, p->id, {}}, PeerTag::destroy, GConnectFlags(0));
    };
    connect("on-ice-candidate", G_CALLBACK(onIceCandidate));
    if (sending) {
        connect("on-negotiation-needed", G_CALLBACK(onNegotiationNeeded));
        connect("notify::signaling-state", G_CALLBACK(onSubscriberSignalingState));
    } else {
        connect("pad-added", G_CALLBACK(onIncomingPad));
    }
    gst_bin_add(GST_BIN(pipeline), webrtc);
    gst_element_sync_state_with_parent(webrtc);
    if (sending) {
        // The service's data channels, offered at once: the first offer then has an m-line, so
        // the connection (and its ICE) starts before anyone publishes.
        g_signal_emit_by_name(webrtc, "create-data-channel", "_reliable", nullptr, &p->reliable);
        GstStructure* lossy = gst_structure_new("options", "ordered", G_TYPE_BOOLEAN, FALSE, "max-retransmits",
                                                G_TYPE_INT, 0, nullptr);
        g_signal_emit_by_name(webrtc, "create-data-channel", "_lossy", lossy, &p->lossy);
        gst_structure_free(lossy);
    } else {
        connect("on-data-channel", G_CALLBACK(onDataChannel));
    }
    return webrtc;
}

// The packet goes to everyone else in the room on the channel of the same name, with the sender's
// identity set as the service sets it: a field appended to a protobuf message replaces the one
// the sender wrote (DataPacket's participant_identity, field 4), so the bytes need no reading.
void MediaForwarder::Private::relayData(int from, const QString& label, const QByteArray& packet)
{
    const Participant* p = find(from);
    if (!p)
        return;
    QByteArray stamped = packet;
    const QByteArray identity = p->grant.identity.toUtf8();
    stamped.append(char(0x22));
    for (quint64 left = quint64(identity.size());; left >>= 7) {
        if (left < 0x80) {
            stamped.append(char(left));
            break;
        }
        stamped.append(char((left & 0x7f) | 0x80));
    }
    stamped.append(identity);
    for (const auto& other : participants) {
        if (other.get() == p || other->grant.room != p->grant.room)
            continue;
        GstWebRTCDataChannel* channel = label == QLatin1String("_lossy") ? other->lossy : other->reliable;
        GstWebRTCDataChannelState state = GST_WEBRTC_DATA_CHANNEL_STATE_CLOSED;
        if (channel)
            g_object_get(channel, "ready-state", &state, nullptr);
        if (state != GST_WEBRTC_DATA_CHANNEL_STATE_OPEN)
            continue;
        GBytes* bytes = g_bytes_new(stamped.constData(), gsize(stamped.size()));
        g_signal_emit_by_name(channel, "send-data", bytes);
        g_bytes_unref(bytes);
    }
}

void MediaForwarder::Private::removeElement(GstElement* element)
{
    gst_element_set_state(element, GST_STATE_NULL);
    if (GST_IS_BIN(element))
        stopWhatIsLeftRunning(GST_BIN(element));
    gst_bin_remove(GST_BIN(pipeline), element);
}

void MediaForwarder::Private::addSource(const std::shared_ptr<Source>& source, int participant, const ElementRef& up,
                                        const QString& mid, const QString& media)
{
    Participant* p = find(participant);
    if (!p || p->up != up.get()) {
        // The participant left or published again while the pad came: nobody will draw on it.
        removeElement(source->tee);
        return;
    }
    const lk::TrackType kind = media == QLatin1String("video") ? lk::TrackType::video : lk::TrackType::audio;
    const auto named = p->msidByMid.find(mid);
    const std::optional<QString> track = forwardedTrackSid(
        p->tracks, p->cidBySid, named != p->msidByMid.end() ? std::optional<SdpMsid>(named->second) : std::nullopt,
        kind, [this, p](const QString& sid) {
            const QString msid = p->sid + QLatin1Char('|') + sid;
            return std::any_of(sources.begin(), sources.end(), [&](const std::shared_ptr<Source>& other) {
                return other->from == p->id && other->msid == msid;
            });
        });
    source->from = p->id;
    if (track)
        source->msid = p->sid + QLatin1Char('|') + *track;
    sources.push_back(source);
    for (const auto& other : participants) {
        if (other.get() != p && other->grant.room == p->grant.room)
            link(source.get(), other.get());
    }
}

void MediaForwarder::Private::link(Source* source, Participant* to)
{
    if (subscriberBusy(*to) || !to->waiting.empty()) {
        to->waiting.push_back(source);
        return;
    }
    linkNow(source, to);
}

bool MediaForwarder::Private::subscriberBusy(const Participant& p) const
{
    if (p.subscriberNegotiating)
        return true;
    GstWebRTCSignalingState state = GST_WEBRTC_SIGNALING_STATE_STABLE;
    g_object_get(p.down, "signaling-state", &state, nullptr);
    return state != GST_WEBRTC_SIGNALING_STATE_STABLE;
}

namespace {

// Whether every sink pad of a peer has had its caps (its own, or the ones its queue is handing it
// this moment). webrtcbin leaves a pad without them out of an offer yet gives its transceiver the
// m-line of the section after it, and setting the answer then links that pad to a transport it
// never made (an assertion on webrtcbin's thread).
bool forwarderPadsHaveCaps(GstElement* webrtc)
{
    std::vector<GstPad*> pads;
    GST_OBJECT_LOCK(webrtc);
    for (GList* each = GST_ELEMENT(webrtc)->sinkpads; each; each = each->next)
        pads.push_back(GST_PAD(gst_object_ref(each->data)));
    GST_OBJECT_UNLOCK(webrtc);
    bool all = true;
    for (GstPad* pad : pads) {
        if (all && !gst_pad_has_current_caps(pad)) {
            GstPad* peer = gst_pad_get_peer(pad);
            all = peer && gst_pad_has_current_caps(peer);
            if (peer)
                gst_object_unref(peer);
        }
        gst_object_unref(pad);
    }
    return all;
}

// A forwarded track's caps reach the subscriber's pad: an offer put off for them is made now.
GstPadProbeReturn onForwardedCaps(GstPad* pad, GstPadProbeInfo* info, gpointer data)
{
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) != GST_EVENT_CAPS)
        return GST_PAD_PROBE_OK;
    GstElement* webrtc = gst_pad_get_parent_element(pad);
    if (!webrtc)
        return GST_PAD_PROBE_REMOVE;
    const auto* tag = static_cast<PeerTag*>(data);
    MediaForwarder::Private* d = tag->d;
    // The parent's reference is the one the owner's thread compares against.
    d->post([d, id = tag->participant, peer = ElementRef(webrtc, [](GstElement* held) { gst_object_unref(held); })] {
        Participant* p = d->find(id);
        if (p && peer.get() == p->down && std::exchange(p->offerOnCaps, false))
            d->offerToSubscriber(p);
    });
    return GST_PAD_PROBE_REMOVE;
}

} // namespace

void MediaForwarder::Private::offerToSubscriber(Participant* p)
{
    // webrtcbin asks again once stable when the answer left something unnegotiated, but it may
    // ask before the answer's promise is back here: that ask is kept, not dropped.
    if (p->subscriberNegotiating) {
        p->offerAgain = true;
        return;
    }
    // A track linked since webrtcbin asked (or one that waited for the last answer) may have no
    // caps yet: the offer waits for them. webrtcbin does not ask again for what it asked already.
    if (!forwarderPadsHaveCaps(p->down)) {
        p->offerOnCaps = true;
        return;
    }
    p->subscriberNegotiating = true;
    g_signal_emit_by_name(p->down, "create-offer", nullptr,
                          promiseFor(PeerTag{this, p->id, {}}, p->down, onOfferCreated));
}

void MediaForwarder::Private::linkWaiting(Participant* p)
{
    // All at once: the pads asked for on this turn go into the one offer webrtcbin then asks for.
    while (!p->waiting.empty() && !subscriberBusy(*p)) {
        Source* source = p->waiting.front();
        p->waiting.erase(p->waiting.begin());
        linkNow(source, p);
    }
}

void MediaForwarder::Private::subscriberSettled(Participant* p)
{
    p->subscriberNegotiating = false;
    linkWaiting(p);
    if (std::exchange(p->offerAgain, false))
        offerToSubscriber(p);
}

void MediaForwarder::Private::linkNow(Source* source, Participant* to)
{
    GstElement* queue = gst_element_factory_make("queue", nullptr);
    // A subscriber that takes nothing yet (webrtcbin holds a pad's buffers until its track is
    // negotiated) misses what comes while its queue is full instead of stalling the tee for
    // everyone else. Leaking at the upstream end drops only buffers: leaking the oldest would also
    // drop stream events the queue's thread may be pushing that moment (GStreamer then complains
    // of their order).
    // It is bounded by count and size, not time: its time level is the gap between the newest
    // packet in and the last one out, which for a video sending a frame a second or less often
    // spans a frame, so a time bound dropped most of each frame's packets, key frames too, and
    // the subscriber decoded nothing.
    g_object_set(queue, "leaky", 1 /* upstream */, "max-size-time", guint64(0), nullptr);
    gst_bin_add(GST_BIN(pipeline), queue);
    gst_element_sync_state_with_parent(queue);
    GstPadTemplate* templ = gst_element_get_pad_template(to->down, "sink_%u");
    GstPad* sink = gst_element_request_pad(to->down, templ, nullptr, source->caps);
    if (!source->msid.isEmpty())
        g_object_set(sink, "msid", source->msid.toUtf8().constData(), nullptr);
    // The tag holds no reference to the peer: the peer holds the pad, and the pad the tag.
    gst_pad_add_probe(sink, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, onForwardedCaps, new PeerTag{this, to->id, {}},
                      PeerTag::destroyPlain);
    GstPad* queueSrc = gst_element_get_static_pad(queue, "src");
    auto packets = std::make_shared<std::atomic<quint64>>(0);
    forwarderCountOn(queueSrc, packets);
    gst_pad_link(queueSrc, sink);
    gst_object_unref(queueSrc);
    gst_object_unref(sink);
    GstPad* teeSrc = gst_element_request_pad_simple(source->tee, "src_%u");
    GstPad* queueSink = gst_element_get_static_pad(queue, "sink");
    gst_pad_link(teeSrc, queueSink);
    gst_object_unref(queueSink);
    to->inbound.push_back(Participant::Inbound{source, queue, teeSrc, packets});
}

namespace {

// What a retiring branch's idle probe carries: it asks the owner's thread once to stop the queue.
struct Retiring
{
    MediaForwarder::Private* d = nullptr;
    std::atomic<bool> asked{false};

    static void destroy(gpointer data) { delete static_cast<Retiring*>(data); }
};

// The queue's thread is back from the peer (or was never there): the probe stays, so it pushes
// nothing more, and the owner's thread stops the queue, which also wakes it from this probe.
GstPadProbeReturn onRetiringIdle(GstPad* pad, GstPadProbeInfo*, gpointer data)
{
    auto* retiring = static_cast<Retiring*>(data);
    if (!retiring->asked.exchange(true)) {
        if (GstElement* queue = gst_pad_get_parent_element(pad)) {
            MediaForwarder::Private* d = retiring->d;
            d->post([d, queue = ElementRef(queue, [](GstElement* held) { gst_object_unref(held); })] {
                if (GST_OBJECT_PARENT(queue.get()) == GST_OBJECT(d->pipeline))
                    d->removeElement(queue.get());
            });
        }
    }
    return GST_PAD_PROBE_OK;
}

} // namespace

// Takes one forwarded branch out: its tee pad goes back first, so the source keeps flowing to
// everyone else (a branch into a stopped peer would answer "flushing" and stop the whole tee).
// The queue stops once its thread is free: webrtcbin holds a buffer at a pad whose track is not
// negotiated yet, and stopping a queue whose thread is held there would wait on it for ever (until
// the subscriber answers or leaves). Nothing here waits on a streaming thread.
void MediaForwarder::Private::dropInbound(const Participant::Inbound& link)
{
    gst_element_release_request_pad(link.source->tee, link.teePad);
    gst_object_unref(link.teePad);
    GstPad* out = gst_element_get_static_pad(link.queue, "src");
    gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_IDLE, onRetiringIdle, new Retiring{this}, Retiring::destroy);
    gst_object_unref(out);
}

namespace {

// The first value of header `name` in an HTTP request head; empty when it has none.
QString headerOf(const QByteArray& head, const QByteArray& name)
{
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.first(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(line.sliced(colon + 1).trimmed());
    }
    return {};
}

void answerHttp(QTcpSocket* socket, int status, const QByteArray& reason, const QByteArray& body)
{
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
                  + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size())
                  + "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}

// Requests a client may send before its upgrade is read are at most this long, and take at most
// this long to arrive.
constexpr qsizetype kMaxUpgradeHead = 16 * 1024;
constexpr int kUpgradeTimeoutMs = 10'000;
// Set on a connection once the WebSocket server has it.
constexpr const char* kHandedOn = "tolvikHandedOn";

} // namespace

void MediaForwarder::Private::onTcpConnection()
{
    while (QTcpSocket* socket = listener.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, owner, [this, socket] { readUpgrade(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A connection that never finishes its request is dropped; one handed on is the WebSocket
        // server's (its own handshake timeout holds).
        QTimer::singleShot(kUpgradeTimeoutMs, socket, [socket] {
            if (!socket->property(kHandedOn).toBool())
                socket->abort();
        });
        if (socket->bytesAvailable() > 0)
            readUpgrade(socket);
    }
}

// Reads the request head without taking it, so the WebSocket server reads it whole again.
void MediaForwarder::Private::readUpgrade(QTcpSocket* socket)
{
    const QByteArray head = socket->peek(kMaxUpgradeHead);
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() >= kMaxUpgradeHead) {
            QObject::disconnect(socket, &QTcpSocket::readyRead, owner, nullptr);
            answerHttp(socket, 431, "Request Header Fields Too Large", {});
        }
        return;
    }
    QObject::disconnect(socket, &QTcpSocket::readyRead, owner, nullptr);
    const QByteArray request = head.first(end);
    const QList<QByteArray> words = request.first(std::max<qsizetype>(0, request.indexOf('\r'))).split(' ');
    const QUrl target(QString::fromLatin1(words.value(1)));
    const QUrlQuery query(target);
    QString token;
    const QString authorization = headerOf(request, "authorization");
    if (authorization.startsWith(QLatin1String("Bearer "), Qt::CaseInsensitive))
        token = authorization.sliced(7).trimmed();
    else
        token = query.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
    // Only the signalling socket and its check are served: a newer client's path ("/rtc/v1", a
    // single peer connection) is a 404, on which it falls back to "/rtc" by itself.
    const QString path = target.path();
    if (!path.endsWith(QLatin1String("/rtc")) && !path.endsWith(QLatin1String("/rtc/validate"))) {
        answerHttp(socket, 404, "Not Found", "404 page not found");
        return;
    }
    const std::optional<Grant> grant = token.isEmpty() ? std::nullopt : admit(token);
    // A client that could not connect asks why here, with the same token.
    if (path.endsWith(QLatin1String("/validate"))) {
        if (grant)
            answerHttp(socket, 200, "OK", "success");
        else
            answerHttp(socket, 401, "Unauthorized", "invalid token");
        return;
    }
    if (!grant) {
        answerHttp(socket, 401, "Unauthorized", token.isEmpty() ? "no token" : "invalid token");
        return;
    }
    upgrades[socket->peerPort()] = Upgrade{*grant, query};
    socket->setProperty(kHandedOn, true);
    QObject::disconnect(socket, &QTcpSocket::disconnected, socket, nullptr);
    server.handleConnection(socket);
}

void MediaForwarder::Private::onConnection()
{
    while (QWebSocket* socket = server.nextPendingConnection()) {
        const auto upgrade = upgrades.find(socket->peerPort());
        if (upgrade == upgrades.end()) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            socket->deleteLater();
            continue;
        }
        const Upgrade admitted = upgrade->second;
        upgrades.erase(upgrade);
        join(socket, admitted);
    }
}

void MediaForwarder::Private::join(QWebSocket* socket, const Upgrade& upgrade)
{
    const Grant& grant = upgrade.grant;
    // A resume names a session this side has dropped: its socket closing took the participant out
    // (no session outlives its socket here). The client is told to join afresh instead.
    if (upgrade.query.queryItemValue(QStringLiteral("reconnect")) == QLatin1String("1")) {
        lk::SignalResponse refusal;
        refusal.kind = lk::SignalResponse::Kind::leave;
        refusal.leave = lk::Leave{true, lk::DisconnectReason::stateMismatch, lk::Leave::Action::reconnect};
        socket->sendBinaryMessage(lk::encodeResponse(refusal));
        socket->close();
        socket->deleteLater();
        return;
    }
    // The same identity again replaces the one in the room, as the service does.
    for (const auto& other : participants) {
        if (other->grant.room == grant.room && other->grant.identity == grant.identity) {
            lk::SignalResponse replaced;
            replaced.kind = lk::SignalResponse::Kind::leave;
            replaced.leave = lk::Leave{false, lk::DisconnectReason::duplicateIdentity, lk::Leave::Action::disconnect};
            send(other.get(), replaced);
            leave(other.get());
            break;
        }
    }
    auto participant = std::make_unique<Participant>();
    Participant* p = participant.get();
    p->id = nextParticipant++;
    p->socket = socket;
    p->grant = grant;
    p->sid = QStringLiteral("PA_%1").arg(nextId++);
    p->up = makePeer(p, false);
    p->down = makePeer(p, true);
    QString& roomSid = roomSids[grant.room];
    if (roomSid.isEmpty())
        roomSid = QStringLiteral("RM_%1").arg(nextId++);
    lk::SignalResponse join;
    join.kind = lk::SignalResponse::Kind::join;
    join.join.room.sid = roomSid;
    join.join.room.name = grant.room;
    join.join.participant = infoOf(*p, lk::ParticipantInfo::State::active);
    for (const auto& other : participants) {
        if (other->grant.room == grant.room)
            join.join.otherParticipants.append(infoOf(*other, lk::ParticipantInfo::State::active));
    }
    join.join.room.numParticipants = int(join.join.otherParticipants.size()) + 1;
    join.join.serverVersion = QStringLiteral("1.9.0");
    join.join.serverProtocol = lk::kProtocolVersion;
    // The service offers the subscriber connection first, and the client's connection state
    // follows that one.
    join.join.subscriberPrimary = true;
    join.join.pingInterval = options.pingIntervalSeconds;
    join.join.pingTimeout = options.pingTimeoutSeconds;
    participants.push_back(std::move(participant));
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, owner, [this, p](const QByteArray& bytes) {
        whenRunning([this, p, bytes] {
            if (alive(p))
                onRequest(p, bytes);
        });
    });
    QObject::connect(socket, &QWebSocket::disconnected, owner, [this, p] {
        whenRunning([this, p] {
            if (alive(p))
                leave(p);
        });
    });
    send(p, join);
    tellOthers(*p, lk::ParticipantInfo::State::active);
    for (const auto& source : sources) {
        const Participant* from = find(source->from);
        if (from && from->grant.room == p->grant.room)
            link(source.get(), p);
    }
}

void MediaForwarder::Private::onRequest(Participant* p, const QByteArray& bytes)
{
    const std::optional<lk::SignalRequest> request = lk::decodeRequest(bytes);
    if (!request)
        return;
    switch (request->kind) {
    case lk::SignalRequest::Kind::addTrack: {
        lk::TrackInfo track;
        track.sid = QStringLiteral("TR_%1").arg(nextId++);
        track.type = request->addTrack.type;
        track.name = request->addTrack.name;
        track.source = request->addTrack.source;
        track.width = request->addTrack.width;
        track.height = request->addTrack.height;
        track.muted = request->addTrack.muted;
        p->tracks.push_back(track);
        p->cidBySid[track.sid] = request->addTrack.cid;
        lk::SignalResponse published;
        published.kind = lk::SignalResponse::Kind::trackPublished;
        published.trackPublished = lk::TrackPublished{request->addTrack.cid, track};
        send(p, published);
        tellOthers(*p, lk::ParticipantInfo::State::active);
        break;
    }
    case lk::SignalRequest::Kind::offer:
    case lk::SignalRequest::Kind::answer: {
        const bool offer = request->kind == lk::SignalRequest::Kind::offer;
        GstSDPMessage* message = nullptr;
        // A share taken out of a publisher leaves its section inactive, which webrtcbin 1.22 would
        // answer by negotiating none of the others: it is read as a section that sends nothing.
        const QString sdp = offer ? forwarderInactiveAsSendOnly(request->description.sdp) : request->description.sdp;
        if (gst_sdp_message_new_from_text(sdp.toUtf8().constData(), &message) != GST_SDP_OK) {
            if (message)
                gst_sdp_message_free(message);
            break;
        }
        const QString ufrag = offer ? iceUfragOf(message) : QString();
        if (offer && p->offered && ufrag != p->offerUfrag) {
            // An offer with new ICE credentials is a new connection (with new DTLS): the old
            // receiving side and what it forwarded go with it. One with the same credentials
            // renegotiates the connection there is (a track added to it).
            // What the old one still has on its way (an answer, a pad) is dropped when it arrives.
            dropSources(p);
            removeElement(p->up);
            p->up = makePeer(p, false);
        }
        if (offer) {
            p->offered = true;
            p->offerId = request->description.id;
            p->offerUfrag = ufrag;
            p->msidByMid = sdpMsidsByMid(request->description.sdp);
        }
        GstElement* webrtc = offer ? p->up : p->down;
        GstWebRTCSessionDescription* description
            = gst_webrtc_session_description_new(offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, message);
        GstPromise* promise = promiseFor(PeerTag{this, p->id, {}}, webrtc, offer ? onOfferSet : onSubscriberAnswerSet);
        g_signal_emit_by_name(webrtc, "set-remote-description", description, promise);
        gst_webrtc_session_description_free(description);
        break;
    }
    case lk::SignalRequest::Kind::trickle: {
        const std::optional<CandidateInit> init = readCandidateInit(request->trickle.candidateInit);
        if (!init)
            break;
        GstElement* webrtc = request->trickle.target == lk::SignalTarget::publisher ? p->up : p->down;
        g_signal_emit_by_name(webrtc, "add-ice-candidate", guint(init->mlineIndex), init->candidate.toUtf8().constData());
        break;
    }
    case lk::SignalRequest::Kind::mute:
        for (lk::TrackInfo& track : p->tracks) {
            if (track.sid == request->mute.sid)
                track.muted = request->mute.muted;
        }
        tellOthers(*p, lk::ParticipantInfo::State::active);
        break;
    case lk::SignalRequest::Kind::leave:
        leave(p);
        break;
    case lk::SignalRequest::Kind::ping: {
        lk::SignalResponse pong;
        pong.kind = lk::SignalResponse::Kind::pong;
        pong.pong = request->ping;
        send(p, pong);
        break;
    }
    case lk::SignalRequest::Kind::pingReq: {
        lk::SignalResponse pong;
        pong.kind = lk::SignalResponse::Kind::pongResp;
        pong.pongResp = lk::Pong{request->pingReq.timestamp, QDateTime::currentMSecsSinceEpoch()};
        send(p, pong);
        break;
    }
    case lk::SignalRequest::Kind::none:
        break;
    }
}

void MediaForwarder::Private::dropSources(Participant* p)
{
    // Its tracks stop being forwarded; the subscribers' transceivers for them just go quiet.
    for (auto it = sources.begin(); it != sources.end();) {
        if ((*it)->from == p->id) {
            for (const auto& other : participants) {
                std::erase(other->waiting, it->get());
                auto& links = other->inbound;
                for (auto link = links.begin(); link != links.end();) {
                    if (link->source == it->get()) {
                        dropInbound(*link);
                        link = links.erase(link);
                    } else {
                        ++link;
                    }
                }
            }
            removeElement((*it)->tee);
            it = sources.erase(it);
        } else {
            ++it;
        }
    }
}

void MediaForwarder::Private::leave(Participant* p)
{
    tellOthers(*p, lk::ParticipantInfo::State::disconnected);
    dropSources(p);
    for (const Participant::Inbound& link : p->inbound)
        dropInbound(link);
    p->inbound.clear();
    // Callbacks still running for these peers find the participant gone and drop what they made.
    removeElement(p->up);
    removeElement(p->down);
    for (GstWebRTCDataChannel* channel : {p->reliable, p->lossy}) {
        if (channel)
            g_object_unref(channel);
    }
    if (p->socket) {
        QObject::disconnect(p->socket, nullptr, owner, nullptr);
        p->socket->close();
        p->socket->deleteLater();
    }
    participants.remove_if([p](const std::unique_ptr<Participant>& each) { return each.get() == p; });
}

MediaForwarder::MediaForwarder(Admit admit, QObject* parent) : MediaForwarder(std::move(admit), Options{}, parent) {}

MediaForwarder::MediaForwarder(Admit admit, Options options, QObject* parent)
    : QObject(parent), _d(std::make_unique<Private>())
{
    _d->owner = this;
    _d->admit = std::move(admit);
    _d->options = options;
}

MediaForwarder::~MediaForwarder()
{
    // The whole pipeline stops first, sinks to sources, so no streaming thread is still pushing
    // into a branch the leaves below take out (stopping one queue under a live tee can deadlock).
    if (_d->pipeline)
        gst_element_set_state(_d->pipeline, GST_STATE_NULL);
    while (!_d->participants.empty())
        _d->leave(_d->participants.front().get());
    if (_d->pipeline)
        gst_object_unref(_d->pipeline);
}

bool MediaForwarder::start()
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    GstElementFactory* factory = gst_element_factory_find("webrtcbin");
    if (!factory)
        return false;
    gst_object_unref(factory);
    _d->pipeline = gst_pipeline_new("media-forwarder");
    giveSctpAssociationsOwnIds(GST_BIN(_d->pipeline));
    // Nobody reads the bus: a message kept there holds its element, so a peer that left (with
    // its ICE agent's threads) would live as long as the stand-in. Each is dropped as it comes.
    GstBus* bus = gst_element_get_bus(_d->pipeline);
    gst_bus_set_sync_handler(
        bus,
        [](GstBus*, GstMessage* message, gpointer) {
            gst_message_unref(message); // a handler that drops a message frees it
            return GST_BUS_DROP;
        },
        nullptr, nullptr);
    gst_object_unref(bus);
    gst_element_set_state(_d->pipeline, GST_STATE_PLAYING);
    if (!_d->listener.listen(QHostAddress::LocalHost, _d->options.port))
        return false;
    connect(&_d->listener, &QTcpServer::newConnection, this, [this] { _d->onTcpConnection(); });
    connect(&_d->server, &QWebSocketServer::newConnection, this, [this] { _d->onConnection(); });
    return true;
}

QString MediaForwarder::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_d->listener.serverPort());
}

void MediaForwarder::setHeld(bool held)
{
    if (_d->held == held)
        return;
    _d->held = held;
    if (held) {
        _d->listener.pauseAccepting();
        return;
    }
    // What came meanwhile, in the order it came, then the connections waiting to be taken.
    for (const std::function<void()>& event : std::exchange(_d->heldEvents, {}))
        event();
    _d->listener.resumeAccepting();
}

bool MediaForwarder::held() const
{
    return _d->held;
}

int MediaForwarder::participantCount() const
{
    return int(_d->participants.size());
}

int MediaForwarder::elementCount() const
{
    return _d->pipeline ? int(GST_BIN_NUMCHILDREN(GST_BIN(_d->pipeline))) : 0;
}

namespace {

QString forwarderEnumNick(GType type, int value)
{
    auto* klass = static_cast<GEnumClass*>(g_type_class_ref(type));
    const GEnumValue* named = g_enum_get_value(klass, value);
    QString out = named ? QString::fromUtf8(named->value_nick) : QString::number(value);
    g_type_class_unref(klass);
    return out;
}

QString forwarderSourceName(lk::TrackSource source)
{
    switch (source) {
    case lk::TrackSource::camera: return QStringLiteral("camera");
    case lk::TrackSource::microphone: return QStringLiteral("microphone");
    case lk::TrackSource::screenShare: return QStringLiteral("screenShare");
    case lk::TrackSource::screenShareAudio: return QStringLiteral("screenShareAudio");
    case lk::TrackSource::unknown: break;
    }
    return QStringLiteral("unknown");
}

} // namespace

QList<MediaForwarder::ParticipantState> MediaForwarder::state() const
{
    const Private& d = *_d;
    // Whose track a source is, as its subscribers would be told.
    const auto linkOf = [&d](const Source& source, quint64 packets) {
        LinkState link;
        link.packets = packets;
        const Participant* from = d.find(source.from);
        if (from)
            link.from = from->grant.identity;
        const qsizetype bar = source.msid.indexOf(QLatin1Char('|'));
        if (bar >= 0)
            link.trackSid = source.msid.sliced(bar + 1);
        if (from && !link.trackSid.isEmpty()) {
            for (const lk::TrackInfo& track : from->tracks) {
                if (track.sid == link.trackSid)
                    link.source = forwarderSourceName(track.source);
            }
        }
        return link;
    };
    const auto stateOf = [](GstElement* webrtc, const char* property, GType type) {
        if (!webrtc)
            return QString();
        gint value = 0;
        g_object_get(webrtc, property, &value, nullptr);
        return forwarderEnumNick(type, value);
    };
    QList<ParticipantState> out;
    for (const auto& p : d.participants) {
        ParticipantState state;
        state.identity = p->grant.identity;
        state.sid = p->sid;
        state.room = p->grant.room;
        for (const lk::TrackInfo& track : p->tracks) {
            TrackState published;
            published.sid = track.sid;
            published.kind = track.type == lk::TrackType::video ? QStringLiteral("video") : QStringLiteral("audio");
            published.source = forwarderSourceName(track.source);
            published.muted = track.muted;
            const QString msid = p->sid + QLatin1Char('|') + track.sid;
            for (const auto& source : d.sources) {
                if (source->from == p->id && source->msid == msid) {
                    published.forwarded = true;
                    published.packetsIn = source->packetsIn->load(std::memory_order_relaxed);
                }
            }
            state.tracks.append(published);
        }
        for (const Participant::Inbound& link : p->inbound) {
            LinkState linked = linkOf(*link.source, link.packets->load(std::memory_order_relaxed));
            GstPad* out = gst_element_get_static_pad(link.queue, "src");
            if (GstPad* sink = gst_pad_get_peer(out)) {
                linked.mid = midOf(sink);
                gst_object_unref(sink);
            }
            gst_object_unref(out);
            state.linked.append(linked);
        }
        for (const Source* source : p->waiting)
            state.waiting.append(linkOf(*source, 0));
        state.offerOut = p->subscriberNegotiating;
        state.offerAgain = p->offerAgain;
        state.offerOnCaps = p->offerOnCaps;
        state.subscriberSignaling = stateOf(p->down, "signaling-state", GST_TYPE_WEBRTC_SIGNALING_STATE);
        state.subscriberConnection = stateOf(p->down, "connection-state", GST_TYPE_WEBRTC_PEER_CONNECTION_STATE);
        state.subscriberIce = stateOf(p->down, "ice-connection-state", GST_TYPE_WEBRTC_ICE_CONNECTION_STATE);
        state.publisherConnection = stateOf(p->up, "connection-state", GST_TYPE_WEBRTC_PEER_CONNECTION_STATE);
        state.publisherIce = stateOf(p->up, "ice-connection-state", GST_TYPE_WEBRTC_ICE_CONNECTION_STATE);
        out.append(state);
    }
    return out;
}

QString MediaForwarder::describe() const
{
    const auto yesNo = [](bool value) { return value ? QStringLiteral("yes") : QStringLiteral("no"); };
    const auto linkText = [](const LinkState& link) {
        return QStringLiteral("%1's %2 %3").arg(link.from.isEmpty() ? QStringLiteral("(gone)") : link.from,
                                               link.source.isEmpty() ? QStringLiteral("(unnamed)") : link.source,
                                               link.trackSid.isEmpty() ? QStringLiteral("-") : link.trackSid);
    };
    QStringList lines;
    lines << QStringLiteral("media forwarder: %1 participant(s), %2 source(s), held: %3")
                 .arg(_d->participants.size())
                 .arg(_d->sources.size())
                 .arg(yesNo(_d->held));
    for (const ParticipantState& p : state()) {
        lines << QStringLiteral("  %1 (%2, room %3): publishes on %4/ice %5; receives on %6/ice %7, signalling %8, "
                                "offer out: %9, offer again: %10, offer waits for caps: %11")
                     .arg(p.identity, p.sid, p.room, p.publisherConnection, p.publisherIce, p.subscriberConnection,
                          p.subscriberIce, p.subscriberSignaling, yesNo(p.offerOut))
                     .arg(yesNo(p.offerAgain), yesNo(p.offerOnCaps));
        for (const TrackState& track : p.tracks)
            lines << QStringLiteral("    publishes %1 %2 %3%4: %5")
                         .arg(track.source, track.kind, track.sid, track.muted ? QStringLiteral(" (muted)") : QString(),
                              track.forwarded ? QStringLiteral("%1 packets in").arg(track.packetsIn)
                                              : QStringLiteral("no RTP forwarded yet"));
        for (const LinkState& link : p.linked)
            lines << QStringLiteral("    linked %1 (mid %2): %3 packets out")
                         .arg(linkText(link), link.mid.isEmpty() ? QStringLiteral("none yet") : link.mid)
                         .arg(link.packets);
        for (const LinkState& link : p.waiting)
            lines << QStringLiteral("    waiting %1").arg(linkText(link));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace tolvik::devbackend
