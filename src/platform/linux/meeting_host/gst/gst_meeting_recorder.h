#pragma once

#include "platform/linux/meeting_host/meeting_recorder.h"

#include <QString>

#include <functional>
#include <limits>
#include <memory>

namespace tolvik {

// Meeting recordings over GStreamer: per track a source -> audioconvert -> audioresample (24 kHz
// mono S16LE) -> level -> volume -> tee; one side AAC in fragmented MP4 (a crash leaves a playable
// file), the other resampled to 16 kHz for live notes, cut into 100 ms chunks behind a valve that
// is open only while live audio is on. Bus messages and chunks reach the owner on the main thread.
class GstMeetingRecorder final : public MeetingRecorder
{
public:
    // How much audio a source hands on at a time. Each buffer wakes every element of its branch:
    // 10 ms buffers (pulsesrc's own default) cost more than the encoding. 50 ms keeps a live
    // chunk within 50 ms of its last sample.
    static constexpr int kSourceBufferMs = 50;

    struct Options
    {
        // Pipeline text of each track's source.
        QString micSource = QStringLiteral("pulsesrc latency-time=%1").arg(kSourceBufferMs * 1000);
        QString systemSource =
            QStringLiteral("pulsesrc device=@DEFAULT_MONITOR@ latency-time=%1").arg(kSourceBufferMs * 1000);
        // The AAC encoder's element, "voaacenc" or "avenc_aac"; empty: the first of those installed.
        QString encoder;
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
