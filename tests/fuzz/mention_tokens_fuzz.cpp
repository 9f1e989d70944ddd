// Mention tokens in message text ("@[kind:id:label]"): the readers, and the
// escaping every token is written with.
#include "support/fuzz_support.h"

#include "core/chat/mention_tokens.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = tolvik::fuzz::text(data, size);
    qsizetype previousEnd = 0;
    for (const tolvik::MentionToken& token : tolvik::parseMentionTokens(text)) {
        if (token.start < previousEnd || token.start >= token.end || token.end > text.size())
            tolvik::fuzz::fail("tokens lie in order inside their text", token.id);
        previousEnd = token.end;
    }
    (void)tolvik::cleanMentionTokens(text);
    (void)tolvik::teamIdsIn(text);
    (void)tolvik::mentionsEveryone(text);
    (void)tolvik::mentionPayloadsFor(text);
    const qsizetype cursor = text.isEmpty() ? 0 : qsizetype(data[0]) % (text.size() + 1);
    (void)tolvik::mentionQueryAt(text, cursor);
    (void)tolvik::replaceMentionQuery(text, cursor, tolvik::buildMentionToken(QStringLiteral("user"), QStringLiteral("u1"), QStringLiteral("Ana")));
    if (tolvik::unescapeMentionField(tolvik::escapeMentionField(text)) != text)
        tolvik::fuzz::fail("a field reads back as it was written", text);
    if (!text.isEmpty()) {
        const QString token = tolvik::buildMentionToken(QStringLiteral("user"), text, text);
        const QList<tolvik::MentionToken> read = tolvik::parseMentionTokens(token);
        if (read.size() != 1 || read.first().id != text || read.first().label != text)
            tolvik::fuzz::fail("a built token reads back as one token with its id and label", token);
    }
    return 0;
}
