#pragma once

#include "platform/linux/meeting_host/recording_stream_watch.h"

#include <QTimer>

#include <memory>
#include <optional>

struct pa_context;
struct pa_proplist;

namespace tolvik {

class PulseQtMainloop;

// The sound server's recording streams (PulseAudio, or PipeWire through pipewire-pulse) over one
// libpulse context on the main thread: source outputs are listed when the context is ready and
// again whenever the server says one came, changed or went. A server that is not there or goes
// away is tried again now and then; it never spawns one.
class PulseStreamWatch final : public RecordingStreamWatch
{
public:
    explicit PulseStreamWatch(QObject* parent = nullptr);
    ~PulseStreamWatch() override;

    bool serverUp() const override { return _up; }
    QList<RecordingStream> streams() const override { return _streams; }

    // A source output's stream by its properties; none for this process's own streams.
    static std::optional<RecordingStream> streamFrom(quint32 index, const pa_proplist* properties, qint64 ownPid);

private:
    void connectToServer();
    void contextChanged();
    void relist();
    void setUp(bool up);

    std::unique_ptr<PulseQtMainloop> _loop;
    pa_context* _context = nullptr;
    QTimer _retry;
    QTimer _relist; // coalesces a burst of changes into one listing
    QList<RecordingStream> _streams;
    QList<RecordingStream> _listing; // the listing under way
    bool _listingNow = false;
    bool _up = false;
    bool _told = false; // whether serverChanged was emitted yet
};

} // namespace tolvik
