#pragma once

#include "platform/linux/meeting_host/recording_stream_watch.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class MeetingHost;

// A meeting app by the name its process has here, with the ids the app knows it by.
struct KnownMeetingApp
{
    QString appName;
    QString bundleId;
    bool browser = false;
};

// Turns the sound server's recording streams into offers on the host: a new stream of a known
// app is offered once, its end before a start ends the offer. A browser is offered only when one
// of its windows' titles holds a call service's title pattern; where titles cannot be read
// (Wayland) it is reported as needing accessibility instead.
class MeetingCallDetector
{
public:
    struct Parts
    {
        MeetingHost* host = nullptr;
        // The titles of the windows of a process; unset: titles cannot be read here.
        std::function<QStringList(qint64 pid)> windowTitles;
        // The sound server's streams, followed as they change; unset: setStreams() feeds it.
        RecordingStreamWatch* watch = nullptr;
    };

    explicit MeetingCallDetector(Parts parts);
    ~MeetingCallDetector();
    MeetingCallDetector(const MeetingCallDetector&) = delete;
    MeetingCallDetector& operator=(const MeetingCallDetector&) = delete;

    // The whole current list of recording streams.
    void setStreams(const QList<RecordingStream>& streams);

    // The app a process binary (else application name) belongs to.
    static std::optional<KnownMeetingApp> knownApp(const RecordingStream& stream);

private:
    struct Seen
    {
        QString offerId; // empty: nothing was offered for it
    };
    void streamAppeared(const RecordingStream& stream);

    Parts _parts;
    QHash<quint32, Seen> _streams;
    QMetaObject::Connection _watching;
};

} // namespace tolvik
