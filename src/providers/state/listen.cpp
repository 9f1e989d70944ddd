#include "providers/state/listen.h"

#include <QThread>

namespace tolvik::detail {

void checkListenTarget(const StateNotifierBase& holder, const QObject* context)
{
    holder.checkUsable("listen");
    if (!context)
        throw StateUsageError("listen needs a context object that bounds the binding's life");
    if (context->thread() != holder.thread())
        throw StateUsageError("listen: the context lives on another thread than the state holder");
}

} // namespace tolvik::detail
