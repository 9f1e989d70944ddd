#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace tolvik {

// One stream recording from a microphone, as the sound server lists it.
struct RecordingStream
{
    quint32 index = 0;
    QString processBinary; // "application.process.binary"
    QString appName;       // "application.name"
    qint64 pid = 0;        // "application.process.id"

    bool operator==(const RecordingStream&) const = default;
};

// The sound server's recording streams, kept current: the call detector reads them (and anything
// else that wants to know who listens to the microphone may share the one watch).
class RecordingStreamWatch : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether a sound server answers; without one nothing records.
    virtual bool serverUp() const = 0;
    // Every recording stream but this process's own.
    virtual QList<RecordingStream> streams() const = 0;

Q_SIGNALS:
    void streamsChanged();
    void serverChanged(bool up);
};

} // namespace tolvik
