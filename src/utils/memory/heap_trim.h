#pragma once

#include <QtGlobal>

namespace tolvik {

// Freed heap the allocator keeps stays resident: a burst that built and let
// go of many values (a start-up preload, a catch-up, rooms leaving the
// message cache) would keep its peak for the rest of the session. A request
// gives those pages back to the system once no request came for
// kHeapTrimQuietMs; requests are cheap and may come often (one timer at a
// time, nothing runs while idle). Main thread only; others are ignored.
inline constexpr qint64 kHeapTrimQuietMs = 400;
void requestHeapTrim();

// How many trims have run in this process (for tests).
int heapTrimsForTesting();

} // namespace tolvik
