// The documents endpoints' rows and the library's tree rows. Any JSON reads or fails with
// RecordFormatError only; a document or row that reads writes back as itself, and a label is
// never blank.
#include "support/fuzz_support.h"

#include "models/common/record_json.h"
#include "models/documents/document.h"
#include "models/library/library_doc_node.h"

namespace {

const tolvik::Instant kDocumentFuzzNow = tolvik::Instant::fromSeconds(1'772'000'000);

template <typename Read>
void documentFuzzRead(Read read)
{
    try {
        read();
    } catch (const tolvik::RecordFormatError&) {
        // an unreadable row is allowed to say so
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
    const std::optional<tolvik::Json> json = tolvik::fuzz::json(data, size);
    if (!json)
        return 0;
    const tolvik::Json& value = *json;
    documentFuzzRead([&] {
        const tolvik::Document document = tolvik::Document::fromJson(value, kDocumentFuzzNow);
        if (document.label && document.label->trimmed().isEmpty())
            tolvik::fuzz::fail("a blank label", document.id);
        if (!document.metadata.is_object())
            tolvik::fuzz::fail("metadata that is not a map", document.id);
        if (tolvik::Document::fromJson(document.toJson(), kDocumentFuzzNow) != document)
            tolvik::fuzz::fail("a document that does not read back as itself",
                               QString::fromStdString(document.toJson().dump()));
        (void)document.fileExtension();
        (void)document.vendorPage();
        (void)document.sessionClient();
        (void)document.hasRawTranscript();
        (void)tolvik::LibraryDocNode::fromDocument(document);
    });
    documentFuzzRead([&] {
        const tolvik::LibraryDocNode node = tolvik::LibraryDocNode::fromJson(value);
        if (tolvik::LibraryDocNode::fromJson(node.toJson()) != node)
            tolvik::fuzz::fail("a tree row that does not read back as itself",
                               QString::fromStdString(node.toJson().dump()));
    });
    return 0;
}
