#pragma once

#include "core/theme/theme_controller.h"
#include "widgets/common/app_theme_applier.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>

#include <unistd.h>

// What the widget benches share: the process's resident memory and a main
// that runs them offscreen under the app's theme.
namespace tolvik::bench {

// Resident memory of the process in MB.
inline double residentMb()
{
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Runs the registered benchmarks in a QApplication (offscreen unless told
// otherwise) with the app's palette, font and style sheet.
inline int runThemedBenchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppThemeApplier theme(ThemeController::instance());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace tolvik::bench
