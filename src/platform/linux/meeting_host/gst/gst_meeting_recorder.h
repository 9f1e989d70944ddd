#pragma once

#include "platform/linux/meeting_host/meeting_recorder.h"

#include <QString>

#include <functional>
#include <limits>
#include <memory>

namespace tolvik {

// Meeting recordings over GStreamer: per track a source -> audioconvert -> audioresample ->
// level -> volume -> tee; one side AAC in fragmented MP4 (a crash leaves a playable file), the
// other 16 kHz mono S16LE for live notes, cut into 100 ms chunks behind a valve that is open only
// while live audio is on. Bus messages and chunks reach the owner on the main thread.
class GstMeetingRecorder final : public MeetingRecorder
{
public:
    struct Options
    {
        // Pipeline text of each track's source.
        QString micSource = QStringLiteral("pulsesrc");
        QString systemSource = QStringLiteral("pulsesrc device=@DEFAULT_MONITOR@");
        // Whether a sound server answers now; unset: the sources need none (test sources).
        std::function<bool()> soundServer;
        // Length of an MP4 fragment: what a crash can lose at most.
        int fragmentMs = 1000;
        // System-track silence below this peak (dB) for `noAudioMs` warns once.
        double silenceDb = -60.0;
        int noAudioMs = 60'000;
        // How long a stop waits for the files to end properly before the pipeline is cut: the
        // fragments written by then stay playable.
        int eosTimeoutMs = 5'000;
    };

    GstMeetingRecorder();
    explicit GstMeetingRecorder(Options options);
    // Waits a short, bounded while for pipelines still being taken down, so none outlives the
    // process's own shutdown.
    ~GstMeetingRecorder() override;

    bool available() const override;
    std::unique_ptr<MeetingRecording> start(const MeetingTracks& tracks, MeetingRecordingEvents events,
                                            QString* problem) override;
    [[nodiscard]] QCoro::Task<bool> readable(const QString& file) const override;

    struct Teardowns;

private:
    Options _options;
    std::shared_ptr<Teardowns> _teardowns;
};

// What decoding a track file found: whether it played at all, its length and its loudest peak.
struct MeetingTrackProbe
{
    bool readable = false;
    double seconds = 0;
    double peakDb = -std::numeric_limits<double>::infinity();
};
// Blocks while it decodes (bounded): call it off the main thread. `firstSoundOnly` stops at the
// first decoded audio, enough to tell the file plays.
MeetingTrackProbe probeMeetingTrack(const QString& file, bool firstSoundOnly = false);

// The product's recorder maker.
MeetingRecorderMaker gstMeetingRecorderMaker();

} // namespace tolvik
