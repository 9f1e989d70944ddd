#include "core/chat/record_identity.h"

#include <atomic>

namespace tolvik {

RecordIdentity::RecordIdentity()
{
    // Records are read on the interface thread and in background parsers.
    static std::atomic<quint64> recordIdentityCounter{0};
    _value = ++recordIdentityCounter;
}

} // namespace tolvik
