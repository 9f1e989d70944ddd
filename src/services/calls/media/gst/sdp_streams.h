#pragma once

#include <QString>

#include <map>

namespace tolvik {

// The stream id each m-line of a session description names, by its mid: the first
// "a=msid:<stream> <track>" of the section, or failing that the "msid:" of an "a=ssrc:" line.
// Sections without a mid or a stream id are left out; the first section with a mid wins.
// Text that is not SDP reads as no streams. Pure: no GStreamer, any thread.
std::map<QString, QString> sdpStreamIdsByMid(const QString& sdp);

// Both parts of the same msid: the stream id and the track id after it (empty when the line
// names none). The media service's clients name a track by its track id, the msid's second part.
struct SdpMsid
{
    QString stream;
    QString track;
    bool operator==(const SdpMsid&) const = default;
};
std::map<QString, SdpMsid> sdpMsidsByMid(const QString& sdp);

} // namespace tolvik
