#pragma once

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// One screen the recorder can read: its name, where it lies on the X display in device pixels,
// and a small picture of it for the chooser (may be null).
struct RecordableDisplay
{
    QString name;
    QRect area;
    QImage thumbnail;
};

// Asks the user which of several screens to record: the index, or none when they closed it.
using RecordableDisplayChooser = std::function<QCoro::Task<std::optional<int>>(QList<RecordableDisplay>)>;

} // namespace tolvik
