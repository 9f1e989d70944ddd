#include "widgets/shell/work_ref_opener.h"

namespace tolvik {
namespace {

WorkRefOpener& workRefOpenerSlot()
{
    static WorkRefOpener opener;
    return opener;
}

} // namespace

bool workRefOpens(const WorkRef& ref)
{
    switch (ref.kind) {
    case WorkRefKind::task:
    case WorkRefKind::document:
    case WorkRefKind::room:
        return !ref.id.isEmpty();
    case WorkRefKind::message:
        return !ref.roomId.isEmpty();
    case WorkRefKind::link:
        return !ref.url.isEmpty();
    case WorkRefKind::actor:
    case WorkRefKind::contact:
        return false;
    }
    return false;
}

void setWorkRefOpener(WorkRefOpener opener)
{
    workRefOpenerSlot() = std::move(opener);
}

void openWorkRef(QWidget* context, const WorkRef& ref)
{
    if (!workRefOpens(ref) || !workRefOpenerSlot())
        return;
    workRefOpenerSlot()(context, ref);
}

} // namespace tolvik
