#include "core/startup/initial_sync_progress.h"

namespace tolvik {

double InitialSyncProgress::batchFraction(int done, int total)
{
    return total <= 0 ? kRoomsStored : kRoomsStored + 0.8 * done / total;
}

QString InitialSyncProgress::batchText(int done, int total)
{
    return QStringLiteral("Preparing your messages… %1 / %2").arg(done).arg(total);
}

} // namespace tolvik
