// One keystroke in the WhatsApp chat sync section with 5,000 chats: the rows
// filtered and sectioned, and the whole section brought up to date with only
// the rows on screen built. Target: under 5 ms in Release.
#include "bench_support.h"

#include "models/connectors/whatsapp_chat_sections.h"
#include "providers/connectors/whatsapp_chats_notifier.h"
#include "providers/state/state_container.h"
#include "services/connectors/whatsapp_api_service.h"
#include "widgets/common/keyed_list.h"
#include "screens/settings/connectors/whatsapp_chat_sync_section.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/ui/text/text_controller.h"

#include <benchmark/benchmark.h>

#include <QList>
#include <QString>

namespace {

const QList<tolvik::WhatsAppChatRow>& whatsAppBenchRows()
{
    static const QList<tolvik::WhatsAppChatRow> rows = [] {
        static const char* const words[] = {"Family", "Football", "Work", "Neighbours", "Book club", "Landlord",
                                            "Climbing", "School", "Choir", "Market", "Holiday", "Garden"};
        QList<tolvik::WhatsAppChatRow> out;
        for (int i = 0; i < 5000; ++i) {
            const bool group = i % 3 == 0;
            tolvik::WhatsAppChatRow row;
            row.jid = group ? QStringLiteral("1203630%1@g.us").arg(i) : QStringLiteral("4670%1@s.whatsapp.net").arg(i);
            row.name = QStringLiteral("%1 %2").arg(QLatin1String(words[i % 12])).arg(i);
            row.isGroup = group;
            row.count = group ? std::optional<qint64>(i % 40) : std::nullopt;
            row.synced = i % 25 == 0;
            out.append(row);
        }
        return out;
    }();
    return rows;
}

const QString kWhatsAppBenchQueries[] = {QStringLiteral("f"), QStringLiteral("fa"), QStringLiteral("fam"),
                                          QStringLiteral("4670"), QStringLiteral(""), QStringLiteral("g.us")};

void BM_WhatsAppFilterAndSection(benchmark::State& state)
{
    const QList<tolvik::WhatsAppChatRow>& rows = whatsAppBenchRows();
    const QSet<QString> pending{rows.at(1).jid, rows.at(2).jid};
    std::size_t i = 0;
    for (auto _ : state) {
        const QString& query = kWhatsAppBenchQueries[i++ % std::size(kWhatsAppBenchQueries)];
        const auto items = tolvik::whatsAppSectionItems(tolvik::whatsAppFilteredChats(rows, query, pending), pending);
        benchmark::DoNotOptimize(items.size());
    }
}
BENCHMARK(BM_WhatsAppFilterAndSection)->Unit(benchmark::kMillisecond);

// Answers the bench's chats; nothing else is asked.
class WhatsAppBenchLink final : public tolvik::WhatsAppApiService
{
public:
    QCoro::Task<tolvik::WhatsAppChatList> listChats() override { co_return tolvik::WhatsAppChatList{whatsAppBenchRows()}; }
};

void BM_WhatsAppSectionKeystroke(benchmark::State& state)
{
    WhatsAppBenchLink link;
    tolvik::StateContainer root;
    tolvik::StateContainer scope(
        root, {tolvik::whatsAppChatsProvider.overrideWith([&link](tolvik::StateContainer&) {
            tolvik::WhatsAppChatsNotifier::Deps deps;
            deps.service = &link;
            deps.events = [](std::function<void(tolvik::InboxEvent)>) { return std::function<void()>([] {}); };
            deps.onConnect = [](std::function<void()>) { return std::function<void()>([] {}); };
            return std::make_unique<tolvik::WhatsAppChatsNotifier>(std::move(deps));
        })});
    QWidget window;
    window.resize(720, 640);
    auto* section = new tolvik::WhatsAppChatSyncSection(scope, {}, &window);
    section->setGeometry(0, 0, 720, 640);
    window.show();
    tolvik::bench::settleAndPaint(&window);
    std::size_t i = 0;
    for (auto _ : state) {
        section->searchField()->controller()->setText(kWhatsAppBenchQueries[i++ % std::size(kWhatsAppBenchQueries)]);
        tolvik::bench::settleAndPaint(section->list());
    }
    state.counters["rows_built"] = section->list()->createdRowCount();
    state.counters["items"] = section->list()->count();
}
BENCHMARK(BM_WhatsAppSectionKeystroke)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The targets this header names, for the verdicts printed at the end.
    tolvik::bench::benchTarget("BM_WhatsAppSectionKeystroke", "", 5, "ms");
    return tolvik::bench::runThemedBenchmarks(argc, argv);
}
