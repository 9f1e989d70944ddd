#pragma once

#include <cstddef>

namespace tolvik {

// The program's own relocation table is read once, by the loader, before main; its pages then
// stay resident for nothing (4 MB of the optimised program, the largest part of what a signed-out
// window keeps of it). This gives them back: the table lies in the program's read-only segment,
// so a later read (none is made) would only fault them in again from the file. Answers the bytes
// given back, 0 when the table is not found whole in a read-only segment of the program.
std::size_t releaseProgramRelocations();

} // namespace tolvik
