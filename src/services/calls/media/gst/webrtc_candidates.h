#pragma once

#include <QString>

#include <optional>

// GStreamer's own spelling, so this header needs no GStreamer headers.
typedef struct _GstElement GstElement;

namespace tolvik {

// The mid of m-line `mline` in a webrtcbin's local description; empty when it has none yet. Any
// thread (webrtcbin locks its own description).
QString localMidOf(GstElement* webrtc, unsigned mline);

// A trickled candidate as the media service's clients write it: {"candidate", "sdpMid",
// "sdpMLineIndex"}. Clients refuse one without its mid.
QString candidateInitJson(const QString& candidate, const QString& mid, int mlineIndex);

struct CandidateInit
{
    QString candidate;
    int mlineIndex = 0;
};
// Reads one. A candidate that names only its mid goes on the first m-line, where every track's
// transport is under max-bundle. Nothing when it is not an object with a candidate.
std::optional<CandidateInit> readCandidateInit(const QString& json);

} // namespace tolvik
