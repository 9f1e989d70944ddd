#include "services/calls/media/gst/livekit_signal.h"

#include "services/calls/media/gst/livekit_signal.pb.h"

#include <algorithm>
#include <string>

namespace tolvik::livekit {

namespace {

namespace w = tolvik::livekit::wire;

QString text(const std::string& value)
{
    return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

std::string bytes(const QString& value)
{
    return value.toStdString();
}

// The wire's enums are open: a number we do not know reads as the first value.
template <typename E>
E enumOf(int value, int last)
{
    return value >= 0 && value <= last ? E(value) : E(0);
}

TrackInfo readTrack(const w::TrackInfo& in)
{
    TrackInfo out;
    out.sid = text(in.sid());
    out.type = enumOf<TrackType>(in.type(), 2);
    out.name = text(in.name());
    out.muted = in.muted();
    out.width = int(std::min<uint32_t>(in.width(), 1u << 16));
    out.height = int(std::min<uint32_t>(in.height(), 1u << 16));
    out.source = enumOf<TrackSource>(in.source(), 4);
    out.mimeType = text(in.mime_type());
    out.mid = text(in.mid());
    return out;
}

void writeTrack(const TrackInfo& in, w::TrackInfo* out)
{
    out->set_sid(bytes(in.sid));
    out->set_type(w::TrackType(in.type));
    out->set_name(bytes(in.name));
    out->set_muted(in.muted);
    out->set_width(uint32_t(std::max(0, in.width)));
    out->set_height(uint32_t(std::max(0, in.height)));
    out->set_source(w::TrackSource(in.source));
    out->set_mime_type(bytes(in.mimeType));
    out->set_mid(bytes(in.mid));
}

ParticipantInfo readParticipant(const w::ParticipantInfo& in)
{
    ParticipantInfo out;
    out.sid = text(in.sid());
    out.identity = text(in.identity());
    out.name = text(in.name());
    out.state = enumOf<ParticipantInfo::State>(in.state(), 3);
    for (const w::TrackInfo& track : in.tracks())
        out.tracks.append(readTrack(track));
    out.isPublisher = in.is_publisher();
    out.version = in.version();
    return out;
}

void writeParticipant(const ParticipantInfo& in, w::ParticipantInfo* out)
{
    out->set_sid(bytes(in.sid));
    out->set_identity(bytes(in.identity));
    out->set_name(bytes(in.name));
    out->set_state(w::ParticipantInfo_State(in.state));
    for (const TrackInfo& track : in.tracks)
        writeTrack(track, out->add_tracks());
    out->set_is_publisher(in.isPublisher);
    out->set_version(in.version);
}

RoomInfo readRoom(const w::Room& in)
{
    return RoomInfo{text(in.sid()), text(in.name()), int(std::min<uint32_t>(in.num_participants(), 1u << 20)),
                    in.active_recording()};
}

void writeRoom(const RoomInfo& in, w::Room* out)
{
    out->set_sid(bytes(in.sid));
    out->set_name(bytes(in.name));
    out->set_num_participants(uint32_t(std::max(0, in.numParticipants)));
    out->set_active_recording(in.activeRecording);
}

SessionDescription readDescription(const w::SessionDescription& in)
{
    return SessionDescription{text(in.type()), text(in.sdp()), in.id()};
}

void writeDescription(const SessionDescription& in, w::SessionDescription* out)
{
    out->set_type(bytes(in.type));
    out->set_sdp(bytes(in.sdp));
    out->set_id(in.id);
}

Trickle readTrickle(const w::TrickleRequest& in)
{
    return Trickle{text(in.candidateinit()), enumOf<SignalTarget>(in.target(), 1), in.final()};
}

void writeTrickle(const Trickle& in, w::TrickleRequest* out)
{
    out->set_candidateinit(bytes(in.candidateInit));
    out->set_target(w::SignalTarget(in.target));
    out->set_final(in.final);
}

Leave readLeave(const w::LeaveRequest& in)
{
    return Leave{in.can_reconnect(), enumOf<DisconnectReason>(in.reason(), 7), enumOf<Leave::Action>(in.action(), 2)};
}

void writeLeave(const Leave& in, w::LeaveRequest* out)
{
    out->set_can_reconnect(in.canReconnect);
    out->set_reason(w::DisconnectReason(in.reason));
    out->set_action(w::LeaveRequest_Action(in.action));
}

QByteArray serialised(const google::protobuf::MessageLite& message)
{
    const std::string out = message.SerializeAsString();
    return QByteArray(out.data(), qsizetype(out.size()));
}

} // namespace

QByteArray encodeRequest(const SignalRequest& request)
{
    w::SignalRequest out;
    switch (request.kind) {
    case SignalRequest::Kind::none:
        break;
    case SignalRequest::Kind::offer:
        writeDescription(request.description, out.mutable_offer());
        break;
    case SignalRequest::Kind::answer:
        writeDescription(request.description, out.mutable_answer());
        break;
    case SignalRequest::Kind::trickle:
        writeTrickle(request.trickle, out.mutable_trickle());
        break;
    case SignalRequest::Kind::addTrack: {
        w::AddTrackRequest* add = out.mutable_add_track();
        add->set_cid(bytes(request.addTrack.cid));
        add->set_name(bytes(request.addTrack.name));
        add->set_type(w::TrackType(request.addTrack.type));
        add->set_width(uint32_t(std::max(0, request.addTrack.width)));
        add->set_height(uint32_t(std::max(0, request.addTrack.height)));
        add->set_muted(request.addTrack.muted);
        add->set_disable_dtx(request.addTrack.disableDtx);
        add->set_source(w::TrackSource(request.addTrack.source));
        break;
    }
    case SignalRequest::Kind::mute:
        out.mutable_mute()->set_sid(bytes(request.mute.sid));
        out.mutable_mute()->set_muted(request.mute.muted);
        break;
    case SignalRequest::Kind::leave:
        writeLeave(request.leave, out.mutable_leave());
        break;
    case SignalRequest::Kind::ping:
        out.set_ping(request.ping);
        break;
    case SignalRequest::Kind::pingReq:
        out.mutable_ping_req()->set_timestamp(request.pingReq.timestamp);
        out.mutable_ping_req()->set_rtt(request.pingReq.rtt);
        break;
    }
    return serialised(out);
}

std::optional<SignalRequest> decodeRequest(const QByteArray& bytes)
{
    if (bytes.size() > kMaxSignalBytes)
        return std::nullopt;
    w::SignalRequest in;
    if (!in.ParseFromArray(bytes.constData(), int(bytes.size())))
        return std::nullopt;
    SignalRequest out;
    switch (in.message_case()) {
    case w::SignalRequest::kOffer:
        out.kind = SignalRequest::Kind::offer;
        out.description = readDescription(in.offer());
        break;
    case w::SignalRequest::kAnswer:
        out.kind = SignalRequest::Kind::answer;
        out.description = readDescription(in.answer());
        break;
    case w::SignalRequest::kTrickle:
        out.kind = SignalRequest::Kind::trickle;
        out.trickle = readTrickle(in.trickle());
        break;
    case w::SignalRequest::kAddTrack: {
        const w::AddTrackRequest& add = in.add_track();
        out.kind = SignalRequest::Kind::addTrack;
        out.addTrack.cid = text(add.cid());
        out.addTrack.name = text(add.name());
        out.addTrack.type = enumOf<TrackType>(add.type(), 2);
        out.addTrack.width = int(std::min<uint32_t>(add.width(), 1u << 16));
        out.addTrack.height = int(std::min<uint32_t>(add.height(), 1u << 16));
        out.addTrack.muted = add.muted();
        out.addTrack.disableDtx = add.disable_dtx();
        out.addTrack.source = enumOf<TrackSource>(add.source(), 4);
        break;
    }
    case w::SignalRequest::kMute:
        out.kind = SignalRequest::Kind::mute;
        out.mute = MuteTrack{text(in.mute().sid()), in.mute().muted()};
        break;
    case w::SignalRequest::kLeave:
        out.kind = SignalRequest::Kind::leave;
        out.leave = readLeave(in.leave());
        break;
    case w::SignalRequest::kPing:
        out.kind = SignalRequest::Kind::ping;
        out.ping = in.ping();
        break;
    case w::SignalRequest::kPingReq:
        out.kind = SignalRequest::Kind::pingReq;
        out.pingReq = Ping{in.ping_req().timestamp(), in.ping_req().rtt()};
        break;
    case w::SignalRequest::MESSAGE_NOT_SET:
        break;
    }
    return out;
}

QByteArray encodeResponse(const SignalResponse& response)
{
    w::SignalResponse out;
    switch (response.kind) {
    case SignalResponse::Kind::none:
        break;
    case SignalResponse::Kind::join: {
        w::JoinResponse* join = out.mutable_join();
        writeRoom(response.join.room, join->mutable_room());
        writeParticipant(response.join.participant, join->mutable_participant());
        for (const ParticipantInfo& other : response.join.otherParticipants)
            writeParticipant(other, join->add_other_participants());
        join->set_server_version(bytes(response.join.serverVersion));
        if (!response.join.iceUrls.isEmpty()) {
            w::ICEServer* server = join->add_ice_servers();
            for (const QString& url : response.join.iceUrls)
                server->add_urls(bytes(url));
        }
        join->set_subscriber_primary(response.join.subscriberPrimary);
        join->set_ping_timeout(response.join.pingTimeout);
        join->set_ping_interval(response.join.pingInterval);
        if (response.join.serverProtocol != 0 || !response.join.serverVersion.isEmpty()) {
            join->mutable_server_info()->set_version(bytes(response.join.serverVersion));
            join->mutable_server_info()->set_protocol(response.join.serverProtocol);
        }
        break;
    }
    case SignalResponse::Kind::answer:
        writeDescription(response.description, out.mutable_answer());
        break;
    case SignalResponse::Kind::offer:
        writeDescription(response.description, out.mutable_offer());
        break;
    case SignalResponse::Kind::trickle:
        writeTrickle(response.trickle, out.mutable_trickle());
        break;
    case SignalResponse::Kind::update:
        for (const ParticipantInfo& participant : response.participants)
            writeParticipant(participant, out.mutable_update()->add_participants());
        out.mutable_update(); // an empty update is still an update
        break;
    case SignalResponse::Kind::trackPublished:
        out.mutable_track_published()->set_cid(bytes(response.trackPublished.cid));
        writeTrack(response.trackPublished.track, out.mutable_track_published()->mutable_track());
        break;
    case SignalResponse::Kind::leave:
        writeLeave(response.leave, out.mutable_leave());
        break;
    case SignalResponse::Kind::mute:
        out.mutable_mute()->set_sid(bytes(response.mute.sid));
        out.mutable_mute()->set_muted(response.mute.muted);
        break;
    case SignalResponse::Kind::speakersChanged:
        out.mutable_speakers_changed();
        for (const Speaker& speaker : response.speakers) {
            w::SpeakerInfo* info = out.mutable_speakers_changed()->add_speakers();
            info->set_sid(bytes(speaker.sid));
            info->set_level(speaker.level);
            info->set_active(speaker.active);
        }
        break;
    case SignalResponse::Kind::roomUpdate:
        writeRoom(response.room, out.mutable_room_update()->mutable_room());
        break;
    case SignalResponse::Kind::connectionQuality:
        out.mutable_connection_quality();
        for (const QualityInfo& quality : response.qualities) {
            w::ConnectionQualityInfo* info = out.mutable_connection_quality()->add_updates();
            info->set_participant_sid(bytes(quality.participantSid));
            info->set_quality(w::ConnectionQuality(quality.quality));
        }
        break;
    case SignalResponse::Kind::pong:
        out.set_pong(response.pong);
        break;
    case SignalResponse::Kind::pongResp:
        out.mutable_pong_resp()->set_last_ping_timestamp(response.pongResp.lastPingTimestamp);
        out.mutable_pong_resp()->set_timestamp(response.pongResp.timestamp);
        break;
    case SignalResponse::Kind::reconnect:
        out.mutable_reconnect()->mutable_server_info()->set_protocol(response.serverProtocol);
        break;
    }
    return serialised(out);
}

std::optional<SignalResponse> decodeResponse(const QByteArray& bytes)
{
    if (bytes.size() > kMaxSignalBytes)
        return std::nullopt;
    w::SignalResponse in;
    if (!in.ParseFromArray(bytes.constData(), int(bytes.size())))
        return std::nullopt;
    SignalResponse out;
    switch (in.message_case()) {
    case w::SignalResponse::kJoin: {
        const w::JoinResponse& join = in.join();
        out.kind = SignalResponse::Kind::join;
        out.join.room = readRoom(join.room());
        out.join.participant = readParticipant(join.participant());
        for (const w::ParticipantInfo& other : join.other_participants())
            out.join.otherParticipants.append(readParticipant(other));
        out.join.serverVersion = text(join.server_version());
        for (const w::ICEServer& server : join.ice_servers()) {
            for (const std::string& url : server.urls())
                out.join.iceUrls.append(text(url));
        }
        out.join.subscriberPrimary = join.subscriber_primary();
        // A day at most: a larger period is no keep-alive (and would overflow a timer).
        out.join.pingTimeout = std::clamp(join.ping_timeout(), 0, 86'400);
        out.join.pingInterval = std::clamp(join.ping_interval(), 0, 86'400);
        if (join.has_server_info()) {
            // The version is the server info's when it has one.
            if (!join.server_info().version().empty())
                out.join.serverVersion = text(join.server_info().version());
            out.join.serverProtocol = std::max(0, join.server_info().protocol());
        }
        break;
    }
    case w::SignalResponse::kAnswer:
        out.kind = SignalResponse::Kind::answer;
        out.description = readDescription(in.answer());
        break;
    case w::SignalResponse::kOffer:
        out.kind = SignalResponse::Kind::offer;
        out.description = readDescription(in.offer());
        break;
    case w::SignalResponse::kTrickle:
        out.kind = SignalResponse::Kind::trickle;
        out.trickle = readTrickle(in.trickle());
        break;
    case w::SignalResponse::kUpdate:
        out.kind = SignalResponse::Kind::update;
        for (const w::ParticipantInfo& participant : in.update().participants())
            out.participants.append(readParticipant(participant));
        break;
    case w::SignalResponse::kTrackPublished:
        out.kind = SignalResponse::Kind::trackPublished;
        out.trackPublished = TrackPublished{text(in.track_published().cid()), readTrack(in.track_published().track())};
        break;
    case w::SignalResponse::kLeave:
        out.kind = SignalResponse::Kind::leave;
        out.leave = readLeave(in.leave());
        break;
    case w::SignalResponse::kMute:
        out.kind = SignalResponse::Kind::mute;
        out.mute = MuteTrack{text(in.mute().sid()), in.mute().muted()};
        break;
    case w::SignalResponse::kSpeakersChanged:
        out.kind = SignalResponse::Kind::speakersChanged;
        for (const w::SpeakerInfo& speaker : in.speakers_changed().speakers())
            out.speakers.append(Speaker{text(speaker.sid()), speaker.level(), speaker.active()});
        break;
    case w::SignalResponse::kRoomUpdate:
        out.kind = SignalResponse::Kind::roomUpdate;
        out.room = readRoom(in.room_update().room());
        break;
    case w::SignalResponse::kConnectionQuality:
        out.kind = SignalResponse::Kind::connectionQuality;
        for (const w::ConnectionQualityInfo& info : in.connection_quality().updates())
            out.qualities.append(QualityInfo{text(info.participant_sid()), enumOf<ConnectionQuality>(info.quality(), 3)});
        break;
    case w::SignalResponse::kPong:
        out.kind = SignalResponse::Kind::pong;
        out.pong = in.pong();
        break;
    case w::SignalResponse::kPongResp:
        out.kind = SignalResponse::Kind::pongResp;
        out.pongResp = Pong{in.pong_resp().last_ping_timestamp(), in.pong_resp().timestamp()};
        break;
    case w::SignalResponse::kReconnect:
        out.kind = SignalResponse::Kind::reconnect;
        out.serverProtocol = std::max(0, in.reconnect().server_info().protocol());
        break;
    case w::SignalResponse::MESSAGE_NOT_SET:
        break;
    }
    return out;
}

} // namespace tolvik::livekit
