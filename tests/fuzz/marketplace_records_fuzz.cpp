// Marketplace answers: purchase pages, packs, catalogue tools, categories, installations, install
// charges and connection answers. Reading refuses only with the record and format errors; a pack
// or page written back reads back the same, key for key.
#include "support/fuzz_support.h"

#include "models/common/record_json.h"
#include "models/marketplace/marketplace_pack.h"
#include "services/backend/backend_json_client.h"
#include "services/marketplace/marketplace_service.h"

namespace {

const tolvik::Instant kMarketplaceFuzzReadAt = tolvik::Instant::fromSeconds(1767225600);

void marketplaceFuzzPack(const tolvik::MarketplacePack& pack, const tolvik::Json& input)
{
    const tolvik::Json form = pack.toJson();
    const tolvik::MarketplacePack back = tolvik::MarketplacePack::fromJson(form, kMarketplaceFuzzReadAt);
    if (!(back == pack) || back.toJson() != form)
        tolvik::fuzz::fail("a pack written back reads back the same", QString::fromStdString(input.dump()));
}

template<typename Read>
void marketplaceFuzzRead(Read read)
{
    try {
        read();
    } catch (const tolvik::RecordFormatError&) {
    } catch (const tolvik::JsonFormatError&) {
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
    using tolvik::MarketplaceService;
    const std::optional<Json> input = tolvik::fuzz::json(data, size);
    if (!input)
        return 0;
    marketplaceFuzzRead([&] { marketplaceFuzzPack(tolvik::MarketplacePack::fromJson(*input, kMarketplaceFuzzReadAt), *input); });
    marketplaceFuzzRead([&] {
        const tolvik::MarketplacePage page = tolvik::MarketplacePage::fromJson(*input);
        for (const tolvik::MarketplacePack& pack : page.packs)
            marketplaceFuzzPack(pack, *input);
        const tolvik::MarketplacePage back = tolvik::MarketplacePage::fromJson(page.toJson());
        if (back.packs != page.packs || back.nextCursor != page.nextCursor)
            tolvik::fuzz::fail("a page written back reads back the same", QString::fromStdString(input->dump()));
    });
    marketplaceFuzzRead([&] { (void)MarketplaceService::readTools(*input); });
    marketplaceFuzzRead([&] { (void)MarketplaceService::readCategories(*input); });
    marketplaceFuzzRead([&] { (void)MarketplaceService::readInstallations(*input); });
    marketplaceFuzzRead([&] {
        const tolvik::ToolCharge charge = MarketplaceService::readCharge(*input);
        if (charge.currency && charge.currency->isNull())
            tolvik::fuzz::fail("a currency is a text", QString::fromStdString(input->dump()));
    });
    marketplaceFuzzRead([&] { (void)MarketplaceService::readConnections(*input); });
    marketplaceFuzzRead([&] { (void)MarketplaceService::readResumed(*input); });
    return 0;
}
