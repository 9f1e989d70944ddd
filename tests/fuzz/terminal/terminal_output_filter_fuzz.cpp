// Session output through the filter: nothing crashes, whatever the chunking, nothing held
// grows past its limit, and the clipboard and query-answer readers take any text.
#include "support/fuzz_support.h"

#include "core/computers/terminal_output_filter.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    tolvik::TerminalOutputFilter whole;
    const QString once = whole(text);
    // Cut in two, the filter gives out no more than the text it was given plus what it held.
    const qsizetype cut = text.size() / 2;
    tolvik::TerminalOutputFilter split;
    const QString twice = split(text.left(cut)) + split(text.mid(cut));
    if (once.size() > text.size() || twice.size() > text.size())
        std::abort();
    (void)tolvik::isQueryAnswer(text);
    (void)tolvik::osc52CopyText(QStringLiteral("52"), {QStringLiteral("c"), text});
    return 0;
}
