#include "core/calls/call_video_source.h"

#include "core/calls/call_tile_inputs.h"

#include <utility>

namespace tolvik {

CallVideoSource::CallVideoSource(QString identity, bool screen, QObject* parent)
    : QObject(parent), _identity(std::move(identity)), _screen(screen)
{
}

QString CallVideoSource::key() const
{
    return callVideoKey(_identity, _screen);
}

void CallVideoSource::setFrame(QImage frame)
{
    if (frame.isNull()) {
        clear();
        return;
    }
    _frame = std::move(frame);
    ++_frames;
    Q_EMIT frameChanged();
}

void CallVideoSource::clear()
{
    if (_frame.isNull())
        return;
    _frame = QImage();
    Q_EMIT frameChanged();
}

} // namespace tolvik
