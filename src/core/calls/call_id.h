#pragma once

#include <QString>

namespace tolvik {

// Call ids are compared, stored and sent in one form: lower case, one
// leading "call_" removed.
namespace CallId {
QString canonical(const QString& callId);
}

} // namespace tolvik
