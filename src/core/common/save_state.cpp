#include "core/common/save_state.h"

namespace tolvik {

QString wireValue(SaveStatus status)
{
    switch (status) {
    case SaveStatus::idle:
        return QStringLiteral("idle");
    case SaveStatus::saving:
        return QStringLiteral("saving");
    case SaveStatus::saved:
        return QStringLiteral("saved");
    case SaveStatus::error:
        return QStringLiteral("error");
    case SaveStatus::waiting:
        return QStringLiteral("waiting");
    }
    return QStringLiteral("idle");
}

QString SaveState::toString() const
{
    const QString status = QStringLiteral("SaveStatus.") + wireValue(this->status);
    if (!message)
        return QStringLiteral("SaveState(") + status + QStringLiteral(")");
    return QStringLiteral("SaveState(") + status + QStringLiteral(", ") + *message + QStringLiteral(")");
}

} // namespace tolvik
