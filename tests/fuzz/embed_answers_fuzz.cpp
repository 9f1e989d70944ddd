// The answers of the embed endpoints: writes, usage, end-user pages and linked products.
// Reading either gives a record or throws RecordFormatError; usage written back reads back
// the same; a link's detail never starts or ends with a separator.
#include "support/fuzz_support.h"

#include "models/common/record_json.h"
#include "models/embeds/embed_answers.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using tolvik::Json;
    const std::optional<Json> input = tolvik::fuzz::json(data, size);
    if (!input || !input->is_object())
        return 0;
    try {
        (void)tolvik::EmbedWrite::fromJson(*input);
    } catch (const tolvik::RecordFormatError&) {
        // A wrong-kind value is refused, never read half.
    }
    try {
        const tolvik::EmbedUsage usage = tolvik::EmbedUsage::fromJson(*input);
        const Json form = usage.toJson();
        if (tolvik::EmbedUsage::fromJson(form).toJson() != form)
            tolvik::fuzz::fail("usage written back reads back the same", QString::fromStdString(form.dump()));
    } catch (const tolvik::RecordFormatError&) {
        // As above.
    }
    try {
        (void)tolvik::EmbedEndUsersPage::fromJson(*input);
    } catch (const tolvik::RecordFormatError&) {
        // As above.
    }
    try {
        const tolvik::EmbedLink link = tolvik::EmbedLink::fromJson(*input);
        const QString detail = link.detail();
        if (detail.startsWith(QStringLiteral(" \u00b7")) || detail.endsWith(QStringLiteral("\u00b7 ")))
            tolvik::fuzz::fail("a link's detail has no stray separator", detail);
        if (link.shownName().isEmpty() && !link.productName && !link.companyName)
            tolvik::fuzz::fail("an unnamed link is still named", QString::fromStdString(input->dump()));
    } catch (const tolvik::RecordFormatError&) {
        // As above.
    }
    return 0;
}
