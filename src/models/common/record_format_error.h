#pragma once

#include <stdexcept>

namespace tolvik {

// A shared record could not be read: a required value is missing, a value
// has the wrong JSON type, or a time does not parse. Callers treat it as a
// failed read.
class RecordFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace tolvik
