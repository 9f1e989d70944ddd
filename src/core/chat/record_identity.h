#pragma once

#include <QtGlobal>

namespace tolvik {

// Gives a record reference-like equality: copies of one record are equal, two
// records read separately from the same JSON are not. Records that hold one
// keep their fields read-only, so a copy can never differ from its original.
class RecordIdentity
{
public:
    RecordIdentity();
    bool operator==(const RecordIdentity&) const = default;
    quint64 value() const { return _value; }

private:
    quint64 _value;
};

} // namespace tolvik
