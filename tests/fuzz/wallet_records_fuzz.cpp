// The wallet's records from the backend and the cache (balances, activity pages, the answers of
// exchanges, transfers and awards) and the three inbox events. Reading never throws anything but
// a record error; a snapshot or page written back reads back the same; the six fixed currencies
// lead every snapshot; a reward carries only amounts above 0.
#include "support/fuzz_support.h"

#include "models/common/record_json.h"
#include "models/wallet/currency_keys.h"
#include "models/wallet/governance_token.h"
#include "models/wallet/wallet_records.h"
#include "services/backend/backend_json_client.h"
#include "services/wallet/reward_events_service.h"

namespace {

template <typename Read>
void walletFuzzRead(Read read)
{
    try {
        read();
    } catch (const tolvik::RecordFormatError&) {
        // A refused shape is an answer, not a fault.
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using tolvik::Json;
    const std::optional<Json> input = tolvik::fuzz::json(data, size);
    if (!input)
        return 0;
    const QString dumped = QString::fromStdString(input->dump());

    walletFuzzRead([&] {
        const tolvik::WalletSnapshot wallet = tolvik::WalletSnapshot::fromJson(*input);
        if (wallet.balances.keys().mid(0, 6) != tolvik::CurrencyKeys::all())
            tolvik::fuzz::fail("the six fixed currencies lead a snapshot", dumped);
        for (const auto& entry : wallet.pending)
            if (entry.amount <= 0)
                tolvik::fuzz::fail("only amounts above 0 are pending", dumped);
        const Json form = wallet.toJson();
        if (tolvik::WalletSnapshot::fromJson(form) != wallet)
            tolvik::fuzz::fail("a snapshot written back reads back the same", QString::fromStdString(form.dump()));
        (void)wallet.transferTeamId(QStringLiteral("gov:x"), std::nullopt);
    });
    walletFuzzRead([&] {
        const tolvik::WalletActivityPage page = tolvik::WalletActivityPage::fromJson(*input);
        for (const tolvik::CurrencyTransaction& row : page.items) {
            if (row.reasonDisplay().isEmpty())
                tolvik::fuzz::fail("every row has a sentence", dumped);
            (void)row.settlementDetail();
            (void)row.undoBlockedReason();
            (void)row.isTaskRelated();
        }
        const Json form = page.toJson();
        if (tolvik::WalletActivityPage::fromJson(form) != page)
            tolvik::fuzz::fail("a page written back reads back the same", QString::fromStdString(form.dump()));
    });
    walletFuzzRead([&] { (void)tolvik::AwardResult::fromJson(*input); });
    walletFuzzRead([&] { (void)tolvik::ExchangeResult::fromJson(*input); });
    walletFuzzRead([&] { (void)tolvik::TransferResult::fromJson(*input); });

    if (const std::optional<tolvik::RewardGranted> reward = tolvik::RewardGranted::fromData(*input)) {
        if (reward->amounts.isEmpty() || reward->kind.isEmpty() || reward->sourceId.isEmpty())
            tolvik::fuzz::fail("a reward has its kind, source and amounts", dumped);
        for (const auto& entry : reward->amounts)
            if (entry.amount <= 0 || entry.key.isEmpty())
                tolvik::fuzz::fail("a reward's amounts are above 0 under a key", dumped);
    }
    const tolvik::TimeChanged change = tolvik::TimeChanged::fromData(*input);
    if (change.readerOnly && !input->contains("own_time") && change.ownTime)
        tolvik::fuzz::fail("a reader-only change is not own time unless it says so", dumped);
    walletFuzzRead([&] {
        const tolvik::GovernanceToken token = tolvik::GovernanceToken::fromJson(*input);
        if (tolvik::GovernanceToken::fromJson(token.toJson()) != token)
            tolvik::fuzz::fail("a token written back reads back the same", QString::fromStdString(token.toJson().dump()));
    });
    return 0;
}
