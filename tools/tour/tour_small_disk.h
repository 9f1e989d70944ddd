// A journey that fills the disk (TourJourney::smallDiskBytes) runs with its home on a tmpfs: the
// tour runs itself again in a private user and mount namespace (unshare, no root needed where the
// system allows such namespaces) and mounts the tmpfs over the home before the app starts.
#pragma once

#include <QString>
#include <QtGlobal>

#include <string>
#include <vector>

inline constexpr const char* kTourSmallDiskEnv = "TOLVIK_TOUR_SMALL_DISK";

// Runs a program with these arguments, no shell between, and waits: its exit code, or -1.
int tourRunProgram(const std::vector<std::string>& arguments);
// The small disk the journey on the command line asks for; 0: none.
qint64 tourSmallDiskBytes(int argc, char** argv);
// Outside the namespace: runs this program again inside one and does not come back, or says why
// it cannot and gives 77 (skipped).
int tourEnterSmallDisk(int argc, char** argv, qint64 bytes);

// Inside the namespace: the tmpfs over `home`, taken off again (lazily, files may still be open)
// before the temporary folder holding it is removed.
struct TourSmallDiskMount
{
    QString home;
    bool mounted = false;
    ~TourSmallDiskMount()
    {
        if (mounted)
            tourRunProgram({"umount", "-l", home.toStdString()});
    }
};
