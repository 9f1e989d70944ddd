// Links in messages and handed to the program: the app's own links and the
// web addresses and e-mail addresses recognised in text.
#include "support/fuzz_support.h"

#include "core/calls/call_link_args.h"
#include "core/links/internal_links.h"
#include "core/text/link_recognition.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = tolvik::fuzz::text(data, size);
    (void)tolvik::parseInternalLink(text);
    (void)tolvik::findInternalLinks(text);
    (void)tolvik::soleInternalReference(text);
    (void)tolvik::parseMentionInternalLink(text);
    (void)tolvik::linkSegments(text);
    if (const auto query = tolvik::linkQuery(text)) {
        // A call link's caller: never an empty name, never an empty photo address.
        const tolvik::CallDeepLinkArgs args = tolvik::CallDeepLinkArgs::fromLink(QStringLiteral("s"), *query);
        if (args.callerName.trimmed().isEmpty() || (args.callerAvatarUrl && args.callerAvatarUrl->isEmpty()))
            tolvik::fuzz::fail("a call link names its caller", text);
    }
    (void)tolvik::bodyLinkRoute(text);
    (void)tolvik::decodedLinkId(text);
    (void)tolvik::decodedPart(text);
    (void)tolvik::enrollmentCodeFromLink(text);
    (void)tolvik::terminalIdFromLink(text);
    (void)tolvik::isShareHandoffLink(text);
    for (const tolvik::UrlSpan& span : tolvik::extractUrlSpans(text)) {
        if (span.start < 0 || span.start >= span.end || span.end > text.size())
            tolvik::fuzz::fail("a web address span lies inside its text", span.url);
    }
    for (const tolvik::EmailSpan& span : tolvik::extractEmailSpans(text)) {
        if (span.start < 0 || span.start >= span.end || span.end > text.size())
            tolvik::fuzz::fail("an e-mail span lies inside its text", span.email);
    }
    (void)tolvik::extractFirstUrl(text);
    return 0;
}
