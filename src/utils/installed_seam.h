#pragma once

namespace tolvik {

// A seam a later feature fills: the feature installs its implementation of
// `T` once, callers ask `installed()` (nullptr until then), tests install fakes.
template<typename T>
class InstalledSeam
{
public:
    static T* installed() { return slot(); }
    static void install(T* implementation) { slot() = implementation; }

private:
    static T*& slot()
    {
        static T* implementation = nullptr;
        return implementation;
    }
};

} // namespace tolvik
