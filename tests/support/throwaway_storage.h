#pragma once

namespace tolvik::test {

// The test programs and the tour keep their files in folders thrown away at exit, and no run has
// to outlive a power cut. These spare them the costs of storage that lasts.

// Makes the process's default SQLite VFS one that answers every flush to the disk at once: WAL
// commits call fdatasync each time (a tenth of a test program's CPU, and a wait on the disk). The
// same writes reach the same files in the same order, so a killed process leaves what it left
// before. Call before the first database opens; later calls do nothing. Answers whether it holds.
bool skipDatabaseFlushes();

// GStreamer scans every plug-in into a registry under XDG_CACHE_HOME, which each process here
// makes afresh (a few tenths of a CPU-second a process, in a scanner of its own). Points
// GST_REGISTRY at one file beside the running program, which every run of it (and the programs it
// starts) shares, unless GST_REGISTRY is set already. GStreamer writes it whole and renames it
// into place, and checks it against the plug-ins' files on every start.
void shareGstreamerRegistry();

} // namespace tolvik::test
