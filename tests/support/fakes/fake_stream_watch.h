#pragma once

#include "platform/linux/meeting_host/recording_stream_watch.h"

namespace tolvik::test {

// The sound server's stream list as a test sets it.
class FakeStreamWatch final : public RecordingStreamWatch
{
public:
    bool serverUp() const override { return up; }
    QList<RecordingStream> streams() const override { return list; }
    void set(QList<RecordingStream> streams)
    {
        list = std::move(streams);
        Q_EMIT streamsChanged();
    }
    bool up = true;
    QList<RecordingStream> list;
};

} // namespace tolvik::test
