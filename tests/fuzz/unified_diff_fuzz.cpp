// Diffs a session's computer sends: any text parses; counts match the lines kept.
#include "support/fuzz_support.h"

#include "models/computers/unified_diff.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const tolvik::DiffFile& file : tolvik::parseUnifiedDiff(text)) {
        qint64 added = 0;
        qint64 removed = 0;
        for (const tolvik::DiffHunk& hunk : file.hunks) {
            if (!hunk.header.startsWith(QLatin1String("@@")))
                std::abort();
            for (const tolvik::DiffLine& line : hunk.lines) {
                added += line.kind == tolvik::DiffLine::Kind::added ? 1 : 0;
                removed += line.kind == tolvik::DiffLine::Kind::removed ? 1 : 0;
            }
        }
        if (added != file.added || removed != file.removed)
            std::abort();
    }
    return 0;
}
