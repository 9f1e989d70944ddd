#pragma once

#include "platform/linux/meeting_host/recording_stream_watch.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tolvik {

// The files of one recording: the microphone always, the computer's own sound for calls.
struct MeetingTracks
{
    QString micPath;
    QString systemPath; // empty: microphone only (in person)
};

// What a running recording tells its owner. Every callback runs on the main thread.
struct MeetingRecordingEvents
{
    std::function<void()> connected;                                       // audio flows
    std::function<void()> noAudio;                                         // a minute of system silence
    // "mic_unavailable", "encoder_missing", "disk_full"
    std::function<void(const QString& problem)> problem;
    std::function<void(const QString& track, const QByteArray& pcm)> live; // "mic" or "system" chunks
};

// One recording in progress. Dropping it without stop() leaves its files as a crash would.
class MeetingRecording
{
public:
    virtual ~MeetingRecording() = default;
    // Ends the files properly; finished once they are complete on disk.
    [[nodiscard]] virtual QCoro::Task<void> stop() = 0;
    virtual void setMuted(bool muted) = 0;
    virtual void setLiveAudio(bool enabled) = 0;
};

// Makes recordings of the computer's microphone and sound; the platform's pipeline in the
// product, a fake in tests.
class MeetingRecorder
{
public:
    virtual ~MeetingRecorder() = default;
    // Whether a sound server is there to record from.
    virtual bool available() const = 0;
    // None when the recording could not start; `problem` then says why.
    virtual std::unique_ptr<MeetingRecording> start(const MeetingTracks& tracks, MeetingRecordingEvents events,
                                                    QString* problem) = 0;
    // Whether a track file (perhaps cut short by a crash) can be played; looked at off the main
    // thread.
    [[nodiscard]] virtual QCoro::Task<bool> readable(const QString& file) const = 0;
};

using MeetingRecorderMaker = std::function<std::unique_ptr<MeetingRecorder>()>;

// What the program's native target hands the meeting host: the pipeline, the sound server's
// stream watch and the reader of window titles (unset where titles cannot be read).
struct MeetingHostNatives
{
    std::unique_ptr<MeetingRecorder> recorder;
    std::unique_ptr<RecordingStreamWatch> streams;
    std::function<QStringList(qint64 pid)> windowTitles;
};
using MeetingHostNativesMaker = std::function<MeetingHostNatives()>;

} // namespace tolvik
