#pragma once

#include <QString>

namespace tolvik {

// The part of a model name after its last "/"; the whole name when that part is empty.
QString shortModelName(const QString& model);
// "$0.125" from a cent up, "$0.00420" below.
QString agentUsageCostText(double dollars);
// "2.5s" from a second up, "0.84s" below.
QString agentUsageLatencyText(qint64 milliseconds);

} // namespace tolvik
