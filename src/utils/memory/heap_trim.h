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
// A request is waiting for its quiet time (a bench reads resident memory once it has run).
bool heapTrimPending();

// glibc gives each new thread an arena of its own while there are fewer than eight per core, and
// an arena keeps what was freed between its live chunks, where no trim reaches: the media and
// network threads each call starts and ends took the app from 54 to 78 MB of arenas over 20
// calls on 15 cores (12.5 MB more resident). A few shared arenas hold no more than one would.
// Call first thing in a process; MALLOC_ARENA_MAX in the environment wins.
inline constexpr int kHeapArenas = 4;
void boundHeapArenas();

// How many arenas the allocator has made in this process; -1 where that can't be read.
int heapArenaCount();

} // namespace tolvik
