#include "media/media_forwarder.h"

#include "services/calls/media/gst/gst_stopped.h"
#include "services/calls/media/gst/livekit_signal.h"
#include "services/calls/media/gst/sdp_streams.h"

#define GST_USE_UNSTABLE_API
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <atomic>
#include <list>
#include <map>
#include <memory>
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

// One incoming track: the publisher's RTP, split for every subscriber.
struct Source
{
    int from = 0; // the publishing participant's id
    GstElement* tee = nullptr;
    GstCaps* caps = nullptr; // what the subscribers' connections offer for it
    // Named on every forwarded copy as "<participant sid>|<track sid>", as the service's own
    // stream ids read, so a subscriber can tell whose track it is.
    QString msid;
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
    std::vector<lk::TrackInfo> tracks;
    std::map<QString, QString> cidBySid; // the client's ids of its tracks
    std::map<QString, QString> cidByMid; // from the stream ids of its last offer
    bool offered = false; // the receiving side has had an offer
    quint32 offerId = 0;  // the number of its last offer, sent back with the answer
    // What is forwarded to this participant: a queue per source, fed by one of the source's tee pads.
    struct Inbound
    {
        Source* source = nullptr;
        GstElement* queue = nullptr;
        GstPad* teePad = nullptr; // owned reference
    };
    std::vector<Inbound> inbound;
};

} // namespace

struct MediaForwarder::Private
{
    MediaForwarder* owner = nullptr;
    Admit admit;
    QTcpServer listener;
    QWebSocketServer server{QStringLiteral("media"), QWebSocketServer::NonSecureMode};
    GstElement* pipeline = nullptr;
    std::list<std::unique_ptr<Participant>> participants;
    std::vector<std::shared_ptr<Source>> sources;
    int nextId = 1;
    int nextParticipant = 1;

    template <typename F>
    void post(F call)
    {
        QMetaObject::invokeMethod(owner, std::move(call), Qt::QueuedConnection);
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
        return info;
    }

    void tellOthers(const Participant& about, lk::ParticipantInfo::State state)
    {
        lk::SignalResponse update;
        update.kind = lk::SignalResponse::Kind::update;
        update.participants = {infoOf(about, state)};
        for (const auto& other : participants) {
            if (other.get() != &about && other->grant.room == about.grant.room)
                send(other.get(), update);
        }
    }

    void onConnection();
    void onRequest(Participant* p, const QByteArray& bytes);
    void leave(Participant* p);
    void dropSources(Participant* p);
    GstElement* makePeer(Participant* p, bool sending);
    void link(Source* source, Participant* to);
    void addSource(const std::shared_ptr<Source>& source, int participant, const ElementRef& up, const QString& mid,
                   const QString& media);
    void removeElement(GstElement* element);
    void dropInbound(const Participant::Inbound& link);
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
    QJsonObject init{{QStringLiteral("candidate"), QString::fromUtf8(candidate)},
                     {QStringLiteral("sdpMLineIndex"), int(mline)}};
    const QString text = QString::fromUtf8(QJsonDocument(init).toJson(QJsonDocument::Compact));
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
        if (!p || sdp.isEmpty() || peer.get() != (offer ? p->down : p->up))
            return;
        lk::SignalResponse response;
        response.kind = offer ? lk::SignalResponse::Kind::offer : lk::SignalResponse::Kind::answer;
        response.description = lk::SessionDescription{type, sdp, offer ? 0u : p->offerId};
        d->send(p, response);
    });
}

void onAnswerCreated(GstPromise* promise, gpointer data)
{
    const auto* tag = static_cast<PeerTag*>(data);
    sendDescription(*tag, QStringLiteral("answer"), descriptionOf(promise, "answer", tag->webrtc.get()));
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

void onOfferCreated(GstPromise* promise, gpointer data)
{
    const auto* tag = static_cast<PeerTag*>(data);
    sendDescription(*tag, QStringLiteral("offer"), descriptionOf(promise, "offer", tag->webrtc.get()));
}

void onNegotiationNeeded(GstElement* webrtc, gpointer data)
{
    const auto* tag = static_cast<PeerTag*>(data);
    g_signal_emit_by_name(webrtc, "create-offer", nullptr, promiseFor(*tag, webrtc, onOfferCreated));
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
    g_object_set(source->tee, "allow-not-linked", TRUE, nullptr);
    MediaForwarder::Private* d = tag->d;
    gst_bin_add(GST_BIN(d->pipeline), source->tee);
    gst_element_sync_state_with_parent(source->tee);
    GstPad* sink = gst_element_get_static_pad(source->tee, "sink");
    gst_pad_link(pad, sink);
    gst_object_unref(sink);
    d->post([d, source, id = tag->participant, up = refOf(webrtc), mid = midOf(pad), media] {
        d->addSource(source, id, up, mid, media);
    });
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
    if (sending)
        connect("on-negotiation-needed", G_CALLBACK(onNegotiationNeeded));
    else
        connect("pad-added", G_CALLBACK(onIncomingPad));
    gst_bin_add(GST_BIN(pipeline), webrtc);
    gst_element_sync_state_with_parent(webrtc);
    return webrtc;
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
    // The track is the one whose client id the offer's stream id named for this mid; failing
    // that (a client that names none), the first of its kind no source has yet.
    const lk::TrackInfo* track = nullptr;
    const auto cid = p->cidByMid.find(mid);
    for (const lk::TrackInfo& each : p->tracks) {
        const auto named = p->cidBySid.find(each.sid);
        if (cid != p->cidByMid.end() && named != p->cidBySid.end() && named->second == cid->second) {
            track = &each;
            break;
        }
    }
    if (!track) {
        const lk::TrackType kind = media == QLatin1String("video") ? lk::TrackType::video : lk::TrackType::audio;
        for (const lk::TrackInfo& each : p->tracks) {
            const QString msid = p->sid + QLatin1Char('|') + each.sid;
            const bool taken = std::any_of(sources.begin(), sources.end(), [&](const std::shared_ptr<Source>& other) {
                return other->from == p->id && other->msid == msid;
            });
            if (each.type == kind && !taken) {
                track = &each;
                break;
            }
        }
    }
    source->from = p->id;
    if (track)
        source->msid = p->sid + QLatin1Char('|') + track->sid;
    sources.push_back(source);
    for (const auto& other : participants) {
        if (other.get() != p && other->grant.room == p->grant.room)
            link(source.get(), other.get());
    }
}

void MediaForwarder::Private::link(Source* source, Participant* to)
{
    GstElement* queue = gst_element_factory_make("queue", nullptr);
    // A subscriber that takes nothing yet (webrtcbin holds a pad's buffers until its track is
    // negotiated) misses what comes while its queue is full instead of stalling the tee for
    // everyone else. Leaking at the upstream end drops only buffers: leaking the oldest would also
    // drop stream events the queue's thread may be pushing that moment (GStreamer then complains
    // of their order).
    g_object_set(queue, "leaky", 1 /* upstream */, nullptr);
    gst_bin_add(GST_BIN(pipeline), queue);
    gst_element_sync_state_with_parent(queue);
    GstPadTemplate* templ = gst_element_get_pad_template(to->down, "sink_%u");
    GstPad* sink = gst_element_request_pad(to->down, templ, nullptr, source->caps);
    if (!source->msid.isEmpty())
        g_object_set(sink, "msid", source->msid.toUtf8().constData(), nullptr);
    GstPad* queueSrc = gst_element_get_static_pad(queue, "src");
    gst_pad_link(queueSrc, sink);
    gst_object_unref(queueSrc);
    gst_object_unref(sink);
    GstPad* teeSrc = gst_element_request_pad_simple(source->tee, "src_%u");
    GstPad* queueSink = gst_element_get_static_pad(queue, "sink");
    gst_pad_link(teeSrc, queueSink);
    gst_object_unref(queueSink);
    to->inbound.push_back(Participant::Inbound{source, queue, teeSrc});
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

void MediaForwarder::Private::onConnection()
{
    QWebSocket* socket = server.nextPendingConnection();
    const QString token = QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded);
    const std::optional<Grant> grant = admit(token);
    if (!grant) {
        // The service's way of refusing a join it accepted the socket for.
        lk::SignalResponse refusal;
        refusal.kind = lk::SignalResponse::Kind::leave;
        refusal.leave.reason = lk::DisconnectReason::joinFailure;
        socket->sendBinaryMessage(lk::encodeResponse(refusal));
        socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
        socket->deleteLater();
        return;
    }
    auto participant = std::make_unique<Participant>();
    Participant* p = participant.get();
    p->id = nextParticipant++;
    p->socket = socket;
    p->grant = *grant;
    p->sid = QStringLiteral("PA_%1").arg(nextId++);
    p->up = makePeer(p, false);
    p->down = makePeer(p, true);
    lk::SignalResponse join;
    join.kind = lk::SignalResponse::Kind::join;
    join.join.room.name = grant->room;
    join.join.participant = infoOf(*p, lk::ParticipantInfo::State::active);
    for (const auto& other : participants) {
        if (other->grant.room == grant->room)
            join.join.otherParticipants.append(infoOf(*other, lk::ParticipantInfo::State::active));
    }
    participants.push_back(std::move(participant));
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, owner,
                     [this, p](const QByteArray& bytes) { onRequest(p, bytes); });
    QObject::connect(socket, &QWebSocket::disconnected, owner, [this, p] {
        if (alive(p))
            leave(p);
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
        if (gst_sdp_message_new_from_text(request->description.sdp.toUtf8().constData(), &message) != GST_SDP_OK) {
            if (message)
                gst_sdp_message_free(message);
            break;
        }
        if (offer && p->offered) {
            // Our client makes its publisher again for every new track (a new connection with new
            // ICE and DTLS): the old receiving side and what it forwarded go with it.
            // What the old one still has on its way (an answer, a pad) is dropped when it arrives.
            dropSources(p);
            removeElement(p->up);
            p->up = makePeer(p, false);
        }
        if (offer) {
            p->offered = true;
            p->offerId = request->description.id;
            // The client's track id each m-line names as its stream id, by mid.
            p->cidByMid = sdpStreamIdsByMid(request->description.sdp);
        }
        GstElement* webrtc = offer ? p->up : p->down;
        GstWebRTCSessionDescription* description
            = gst_webrtc_session_description_new(offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER, message);
        GstPromise* promise = offer ? promiseFor(PeerTag{this, p->id, {}}, webrtc, onOfferSet) : nullptr;
        g_signal_emit_by_name(webrtc, "set-remote-description", description, promise);
        gst_webrtc_session_description_free(description);
        break;
    }
    case lk::SignalRequest::Kind::trickle: {
        const QJsonObject init = QJsonDocument::fromJson(request->trickle.candidateInit.toUtf8()).object();
        const QString candidate = init.value(QStringLiteral("candidate")).toString();
        const int index = init.value(QStringLiteral("sdpMLineIndex")).toInt(-1);
        if (candidate.isEmpty() || index < 0)
            break;
        GstElement* webrtc = request->trickle.target == lk::SignalTarget::publisher ? p->up : p->down;
        g_signal_emit_by_name(webrtc, "add-ice-candidate", guint(index), candidate.toUtf8().constData());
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
    if (p->socket) {
        QObject::disconnect(p->socket, nullptr, owner, nullptr);
        p->socket->close();
        p->socket->deleteLater();
    }
    participants.remove_if([p](const std::unique_ptr<Participant>& each) { return each.get() == p; });
}

MediaForwarder::MediaForwarder(Admit admit, QObject* parent) : QObject(parent), _d(std::make_unique<Private>())
{
    _d->owner = this;
    _d->admit = std::move(admit);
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
    if (!_d->server.listen(QHostAddress::LocalHost, 0))
        return false;
    connect(&_d->server, &QWebSocketServer::newConnection, this, [this] { _d->onConnection(); });
    return true;
}

QString MediaForwarder::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_d->server.serverPort());
}

int MediaForwarder::participantCount() const
{
    return int(_d->participants.size());
}

} // namespace tolvik::devbackend
