#pragma once

// A collaborator a chat holder cannot work without: given at construction, never looked up later.

#include <stdexcept>
#include <string>
#include <utility>

namespace tolvik {

template <typename T>
T& chatRequired(T* member, const char* what)
{
    if (!member)
        throw std::invalid_argument(std::string("a chat holder needs its ") + what);
    return *member;
}

// The same for a hook (a std::function): an empty one is refused.
template <typename F>
F chatRequiredHook(F hook, const char* what)
{
    if (!hook)
        throw std::invalid_argument(std::string("a chat holder needs its ") + what);
    return hook;
}

} // namespace tolvik
