// Realtime document events (inbox "documents.changed" data with its row summary applied to a
// document, "doc.viewers" lists) and comment thread answers (list pages, create and resolve answers),
// read as the documents core reads them.
#include "support/fuzz_support.h"

#include "models/documents/doc_children.h"
#include "models/documents/doc_comment_thread.h"
#include "models/documents/document.h"
#include "models/documents/document_events.h"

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
    if (const std::optional<tolvik::DocumentChangedEvent> event = tolvik::DocumentChangedEvent::fromData(*json)) {
        tolvik::Document document;
        document.id = event->documentId;
        if (event->doc)
            (void)event->doc->applyTo(document).title.size();
        (void)event->changesLibraryShape();
    }
    (void)tolvik::LibraryChangedEvent::fromData(*json);
    (void)tolvik::documentViewersFrom(*json, QStringLiteral("me")).size();
    try {
        const tolvik::DocCommentPage page = tolvik::parseDocCommentPage(*json);
        (void)tolvik::docChildren(std::nullopt, page.threads).threads.size();
    } catch (const tolvik::DocCommentFormatError&) {
        // An unreadable list keeps the comments as they were.
    }
    try {
        (void)tolvik::parseDocCommentAnswer(*json).withResolved(true, tolvik::Instant()).id.size();
    } catch (const tolvik::DocCommentFormatError&) {
        // A write without a thread in its answer is a failed write.
    }
    return 0;
}
