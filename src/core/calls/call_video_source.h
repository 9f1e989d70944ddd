#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

namespace tolvik {

struct CallPerson;
enum class CallFeedKind;

// The latest decoded frame of one person's camera or screen share. The media engine feeds it on
// the main thread (frames arrive already as images, converted on the streaming thread); a view
// paints `frame()` when told `frameChanged`. Only the newest frame is kept: a view that cannot
// keep up skips the ones in between. An empty frame means nothing to show: the track has not
// come yet or went away.
class CallVideoSource : public QObject
{
    Q_OBJECT

public:
    CallVideoSource(QString identity, bool screen, QObject* parent = nullptr);

    const QString& identity() const { return _identity; }
    bool screen() const { return _screen; }
    // callVideoKey of the identity and the feed.
    QString key() const;

    const QImage& frame() const { return _frame; }
    bool hasFrame() const { return !_frame.isNull(); }
    // Frames taken since the source was made.
    quint64 frames() const { return _frames; }

    void setFrame(QImage frame);
    // The track went away: the view shows nothing until frames come again.
    void clear();

Q_SIGNALS:
    void frameChanged();

private:
    QString _identity;
    bool _screen;
    QImage _frame;
    quint64 _frames = 0;
};

// The video of a person's camera or screen share, as a call page answers it; nullptr: none (the
// card shows the avatar).
using CallVideoFor = std::function<CallVideoSource*(const CallPerson& person, CallFeedKind feed)>;

} // namespace tolvik
