#include "services/documents/document_editor_flushes.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

DocumentEditorFlushes::Flush pageFlush(int* calls)
{
    return std::make_shared<std::function<QCoro::Task<void>()>>([calls]() -> QCoro::Task<void> {
        ++*calls;
        co_return;
    });
}

TEST(DocumentEditorFlushes, TheLastPageOwnsTheEntryAndOnlyItsOwnRemovalDropsIt)
{
    DocumentEditorFlushes flushes;
    int firstCalls = 0;
    int secondCalls = 0;
    const auto first = pageFlush(&firstCalls);
    const auto second = pageFlush(&secondCalls);

    const QSet<QString> before = flushes.openDocumentIds();
    EXPECT_EQ(flushes.add(QStringLiteral("d1"), first), first);
    EXPECT_TRUE(before.isEmpty()) << "a snapshot does not follow later registrations";
    flushes.add(QStringLiteral("d2"), pageFlush(&firstCalls));
    flushes.add(QStringLiteral("d1"), second);
    EXPECT_EQ(flushes.find(QStringLiteral("d1")), second);

    // The first page closing leaves the second page's entry.
    flushes.remove(QStringLiteral("d1"), first);
    EXPECT_EQ(flushes.openDocumentIds(), (QSet<QString>{QStringLiteral("d1"), QStringLiteral("d2")}));
    flushes.remove(QStringLiteral("d1"), second);
    EXPECT_EQ(flushes.openDocumentIds(), QSet<QString>{QStringLiteral("d2")});
    EXPECT_EQ(flushes.find(QStringLiteral("d1")), nullptr);
}

} // namespace
} // namespace tolvik
