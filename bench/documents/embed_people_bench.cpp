// Merging a fresh first page of 25 end users into 5,000 loaded ones, as an
// "embed.people_changed" event does for a list scrolled far down (target
// under 2 ms).
#include "bench_verdicts.h"
#include "providers/embeds/embed_people_notifier.h"

#include <benchmark/benchmark.h>

#include <QList>

namespace {

QList<tolvik::EmbedEndUser> embedPeopleBenchList(int from, int count)
{
    QList<tolvik::EmbedEndUser> people;
    people.reserve(count);
    for (int i = from; i < from + count; ++i) {
        tolvik::EmbedEndUser person;
        person.actorId = QStringLiteral("actor-%1").arg(i);
        person.externalUserId = QStringLiteral("ext-%1").arg(i);
        person.displayName = QStringLiteral("Person %1").arg(i);
        person.createdAt = QStringLiteral("2026-12-01T10:00:00Z");
        people.append(person);
    }
    return people;
}

void embedPeopleBenchMerge(benchmark::State& state)
{
    const QList<tolvik::EmbedEndUser> loaded = embedPeopleBenchList(0, 5000);
    // Five newcomers on top; twenty of the old first page stay on it.
    QList<tolvik::EmbedEndUser> page = embedPeopleBenchList(10000, 5);
    page.append(loaded.mid(0, 20));
    for (auto _ : state) {
        tolvik::EmbedPeopleMerge merged = tolvik::mergeFirstEmbedPeoplePage(page, loaded);
        if (merged.people.size() != 5005)
            state.SkipWithError("the merge lost or repeated people");
        benchmark::DoNotOptimize(merged);
    }
}
BENCHMARK(embedPeopleBenchMerge)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("embedPeopleBenchMerge", "", 2000, "us");
    return tolvik::bench::benchVerdictMain(argc, argv);
}
