// The small disk of a journey that fills it: this program again in a private namespace.
#include "tour_small_disk.h"

#include "journeys/journeys.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int tourRunProgram(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execvp(argv.front(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

qint64 tourSmallDiskBytes(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--journey") == 0)
            if (const TourJourney* journey = tourJourneyNamed(QString::fromLocal8Bit(argv[i + 1])))
                return journey->smallDiskBytes;
    return 0;
}

int tourEnterSmallDisk(int argc, char** argv, qint64 bytes)
{
    if (tourRunProgram({"unshare", "--user", "--map-root-user", "--mount", "true"}) != 0) {
        std::fprintf(stderr, "skipped: this journey needs a small disk of its own, and no private user and mount "
                             "namespace can be made here (unshare --user --map-root-user --mount)\n");
        return 77;
    }
    qputenv(kTourSmallDiskEnv, QByteArray::number(bytes));
    std::vector<char*> again{const_cast<char*>("unshare"), const_cast<char*>("--user"), const_cast<char*>("--map-root-user"),
                             const_cast<char*>("--mount")};
    for (int i = 0; i < argc; ++i)
        again.push_back(argv[i]);
    again.push_back(nullptr);
    ::execvp(again.front(), again.data());
    std::fprintf(stderr, "skipped: unshare could not run this program again: %s\n", std::strerror(errno));
    return 77;
}
