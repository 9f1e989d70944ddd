#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

namespace tolvik {

// A local copy of a message's media, as sharing or editing wants it (they word their failures
// differently).
struct MessageMediaFileRequest
{
    QString url;
    // The copy's name, made plain; `fallbackName` when it gives nothing.
    QString name;
    QString fallbackName = QStringLiteral("file");
    // Only the viewer's own messages may name a file of this device.
    bool ownMessage = false;
    bool forEditing = false;
    QString folder; // empty: the temporary files folder
};

// A file of this device with the media's bytes: the viewer's own file as it is, else a fetched
// copy (localMediaFileFor). Throws its failure, the text worded for the action's snack bar.
[[nodiscard]] QCoro::Task<QString> messageMediaFileFor(MessageMediaFileRequest request);

} // namespace tolvik
