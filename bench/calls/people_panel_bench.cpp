// What a keystroke in the call's people panel costs with 300 people in the call (target under
// 2 ms): the filtered rows alone, and the panel taking the new text and rebuilding its list.
#include "bench_main.h"
#include "core/calls/call_roster.h"
#include "screens/calls/call_people_panel.h"
#include "utils/time/clock.h"

#include <benchmark/benchmark.h>

#include <QApplication>

namespace {

QList<tolvik::CallPerson> peoplePanelBenchRoster()
{
    QList<tolvik::CallPerson> roster;
    for (int i = 0; i < 300; ++i) {
        tolvik::CallPerson person;
        person.key = QStringLiteral("id:user-%1").arg(i);
        person.identity = QStringLiteral("user-%1").arg(i);
        person.userId = person.identity;
        person.name = QStringLiteral("Person %1 %2").arg(i).arg(i % 7 == 0 ? QStringLiteral("Anders") : QStringLiteral("Berg"));
        person.presence = i % 20 == 0 ? tolvik::CallPresence::connecting : tolvik::CallPresence::connected;
        roster.append(person);
    }
    return roster;
}

// The keystrokes of typing "ander" and taking it back again.
const QStringList& peoplePanelBenchKeystrokes()
{
    static const QStringList keys = {QStringLiteral("a"), QStringLiteral("an"), QStringLiteral("and"),
                                     QStringLiteral("ande"), QStringLiteral("ander"), QStringLiteral("ande"),
                                     QStringLiteral("and"), QStringLiteral("an"), QStringLiteral("a"), QString()};
    return keys;
}

void peoplePanelBenchFilter300(benchmark::State& state)
{
    const QList<tolvik::CallPerson> roster = peoplePanelBenchRoster();
    if (tolvik::callPeopleShown(roster, QStringLiteral("anders")).size() != 43)
        state.SkipWithError("the filter does not find the people it should");
    int index = 0;
    for (auto _ : state) {
        const QStringList& keys = peoplePanelBenchKeystrokes();
        const QList<tolvik::CallPerson> rows =
            tolvik::callPeopleShown(roster, tolvik::callPeopleSearchTerm(keys.at(index++ % keys.size())));
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(peoplePanelBenchFilter300)->Unit(benchmark::kMicrosecond);

void peoplePanelBenchKeystroke300(benchmark::State& state)
{
    tolvik::CallPeoplePanelInputs inputs;
    inputs.roster = peoplePanelBenchRoster();
    tolvik::CallPeoplePanel panel(inputs, tolvik::Scheduler::instance());
    panel.resize(380, 800);
    int index = 0;
    for (auto _ : state) {
        const QStringList& keys = peoplePanelBenchKeystrokes();
        panel.setQuery(keys.at(index++ % keys.size()));
        benchmark::DoNotOptimize(panel.callRows().size());
    }
}
BENCHMARK(peoplePanelBenchKeystroke300)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tolvik::bench::benchTarget("peoplePanelBenchFilter300", "", 2000, "us");
    tolvik::bench::benchTarget("peoplePanelBenchKeystroke300", "", 2, "ms");
    return tolvik::bench::benchVerdictMain(argc, argv);
}
