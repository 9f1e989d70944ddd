#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace tolvik {

// Start-up timing for the first-frame probe.
namespace startup_timing {

// Call first thing in main().
void markMainEntered();
// Milliseconds since the kernel started this process (from /proc/self/stat,
// whose start time has the kernel's tick resolution, usually 10 ms), or
// nothing where that cannot be read.
std::optional<double> millisSinceProcessStart();
// Milliseconds since markMainEntered().
double millisSinceMainEntered();
// The GL driver's libraries named in `maps` (text of /proc/<pid>/maps), each once: Mesa's or a
// vendor's GLX/EGL, the DRI drivers, LLVM, gbm. Not the dispatch stubs QtGui itself links (a
// bare Qt window maps those too), which cost nothing until a context is made.
QStringList glDriverLibrariesIn(const QByteArray& maps);
// The same of this process; empty where /proc cannot be read.
QStringList mappedGlDriverLibraries();
// The media libraries named in `maps`, each once: GStreamer's and the program's media module, which
// a call, dictation, recording or capture opens on first use and a start never does.
QStringList mediaLibrariesIn(const QByteArray& maps);
// The same of this process; empty where /proc cannot be read.
QStringList mappedMediaLibraries();

} // namespace startup_timing
} // namespace tolvik
