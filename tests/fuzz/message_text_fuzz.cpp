// Message text as anyone can write it: the quick formatting test, the
// formatting parser and the list rows' preview.
#include "support/fuzz_support.h"

#include "core/chat/chat_preview_text.h"
#include "core/formatting/message_formatting.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = tolvik::fuzz::text(data, size);
    (void)tolvik::hasMessageFormatting(text);
    (void)tolvik::parseMessageFormatting(text);
    (void)tolvik::chatPreviewText(text);
    (void)tolvik::markdownToPreview(text);
    return 0;
}
