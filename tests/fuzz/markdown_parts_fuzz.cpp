// Stored document bodies cut into the parts the read-only cover lays out one at a time: the
// parts joined give the text back, none is empty, each but the last is at least as long as
// asked, and every cut falls just after a blank line.
#include "support/fuzz_support.h"

#include "widgets/document_editor/editor_markdown_placeholder.h"

#include <QStringList>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte is the length asked of a part.
    const int partChars = 1 + int(data[0]);
    const QString markdown = tolvik::fuzz::text(data + 1, size - 1);
    const QStringList parts = tolvik::markdownRenderParts(markdown, partChars);
    if (parts.isEmpty() || parts.join(QString()) != markdown)
        tolvik::fuzz::fail("parts that do not join back to the text", markdown);
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QString& part = parts[i];
        if (part.size() < partChars)
            tolvik::fuzz::fail("a part shorter than asked", markdown);
        if (!part.endsWith(QLatin1Char('\n')) || part.chopped(1).section(QLatin1Char('\n'), -1).trimmed().size() != 0)
            tolvik::fuzz::fail("a cut that does not follow a blank line", markdown);
    }
    return 0;
}
