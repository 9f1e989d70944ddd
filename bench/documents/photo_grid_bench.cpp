// The photos grid's paging over a large album: 20,000 files in one folder, pages of 60 read after
// the first scan (the watched folder's listing is kept), and one thumbnail made off the window's
// thread. Build in Release to mean anything (scripts/bench photo_grid).
// Target: a page of 60 under 5 ms after the first scan.
#include "bench_main.h"
#include "services/photos/photo_library.h"

#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace {

constexpr int kPhotoBenchFiles = 20000;

// A Pictures folder with one album of empty image files (listing reads names and times only)
// and one real picture for the thumbnail.
struct PhotoBenchFolder
{
    PhotoBenchFolder()
    {
        QDir().mkpath(dir.filePath(QStringLiteral("Big")));
        for (int i = 0; i < kPhotoBenchFiles; ++i) {
            QFile file(dir.filePath(QStringLiteral("Big/IMG_%1.jpg").arg(i, 5, 10, QLatin1Char('0'))));
            (void)file.open(QIODevice::WriteOnly);
        }
        QImage picture(2400, 1600, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        picture.save(dir.filePath(QStringLiteral("Big/real.png")), "PNG");
    }
    QTemporaryDir dir;
};

PhotoBenchFolder& photoBenchFolder()
{
    static PhotoBenchFolder folder;
    return folder;
}

void BM_PhotoGridPageOf60AfterFirstScan(benchmark::State& state)
{
    tolvik::PhotoLibrary library(photoBenchFolder().dir.path());
    library.addChangeListener(&library, [] {});
    (void)QCoro::waitFor(library.page(QStringLiteral("Big"), 0));
    int page = 1;
    for (auto _ : state) {
        const QList<tolvik::PhotoAsset> assets = QCoro::waitFor(library.page(QStringLiteral("Big"), page));
        if (assets.size() != tolvik::PhotoLibrary::kPageSize)
            state.SkipWithError("a page did not hold 60 assets");
        page = page % 300 + 1;
    }
    library.removeChangeListener(&library);
}
BENCHMARK(BM_PhotoGridPageOf60AfterFirstScan)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_PhotoGridFirstScan(benchmark::State& state)
{
    for (auto _ : state) {
        tolvik::PhotoLibrary library(photoBenchFolder().dir.path());
        const QList<tolvik::PhotoAsset> assets = QCoro::waitFor(library.page(QStringLiteral("Big"), 0));
        if (assets.size() != tolvik::PhotoLibrary::kPageSize)
            state.SkipWithError("the first page did not hold 60 assets");
    }
}
BENCHMARK(BM_PhotoGridFirstScan)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PhotoGridThumbnail(benchmark::State& state)
{
    tolvik::PhotoLibrary library(photoBenchFolder().dir.path());
    const tolvik::PhotoAsset real{photoBenchFolder().dir.filePath(QStringLiteral("Big/real.png")),
                                  tolvik::AssetMediaType::image, 0};
    for (auto _ : state) {
        if (!QCoro::waitFor(library.thumbnail(real, 300)))
            state.SkipWithError("no thumbnail");
    }
}
BENCHMARK(BM_PhotoGridThumbnail)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("BM_PhotoGridPageOf60AfterFirstScan", "", 5, "ms");
    return tolvik::bench::runCoreBenchmarks(argc, argv);
}
