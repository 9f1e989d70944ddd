#pragma once

#include <QString>

#include <map>

namespace tolvik {

// The stream id each m-line of a session description names, by its mid: the first
// "a=msid:<stream> <track>" of the section, or failing that the "msid:" of an "a=ssrc:" line.
// Sections without a mid or a stream id are left out; the first section with a mid wins.
// Text that is not SDP reads as no streams. Pure: no GStreamer, any thread.
std::map<QString, QString> sdpStreamIdsByMid(const QString& sdp);

} // namespace tolvik
