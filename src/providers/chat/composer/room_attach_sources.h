#pragma once

#include "models/work/entity.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace tolvik {

class StateContainer;

// The tasks and documents the Attach menu's pickers offer in a room, read with the window's
// account's token; signed out the read fails (never an empty list).
using MentionableEntitiesLoader = std::function<QCoro::Task<QList<Entity>>(QString roomId, QList<EntityType> kinds)>;
MentionableEntitiesLoader mentionableEntitiesLoader(StateContainer& state);

// What the pre-send preview fetches and keeps: a sent file's bytes, and a copy of bytes saved to
// the user's downloads (where it went, empty when it could not be saved).
struct PreviewFileActions
{
    std::function<QCoro::Task<QByteArray>(QString url)> download;
    std::function<QString(const QByteArray& bytes, const QString& fileName)> saveCopy;
};
PreviewFileActions previewFileActions();

} // namespace tolvik
