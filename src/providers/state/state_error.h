#pragma once

#include <stdexcept>

namespace tolvik {

// Misuse of the state layer: a disposed holder, the wrong thread, a provider
// that reads itself, a scope that outlived its parent. A programming error,
// reported loudly instead of being left undefined.
class StateUsageError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

} // namespace tolvik
