#include "core/chat/inline_atoms.h"

#include <gtest/gtest.h>

namespace tolvik {

TEST(InlineAtoms, LabelsEveryKindAndKeepsTheFirstOfOverlappingMatches)
{
    struct Case
    {
        QString text;
        QList<std::tuple<qsizetype, qsizetype, QString, bool>> atoms; // start, end, label, is link
    };
    const QList<Case> cases = {
        {QStringLiteral("nothing @here to see"), {}},
        {QStringLiteral("hi @[group:g1:Design]"), {{3, 21, QStringLiteral("@Design"), false}}},
        {QStringLiteral("@[everyone:everyone:everyone]"), {{0, 29, QStringLiteral("@everyone"), false}}},
        {QStringLiteral("@[user:u1:a\\:b]"), {{0, 15, QStringLiteral("@a:b"), false}}},
        {QStringLiteral("@[task:t1:Fix login]"), {{0, 20, QStringLiteral("📌 @Fix login"), false}}},
        {QStringLiteral("@[SUBTASK:s1:Sub]"), {{0, 17, QStringLiteral("✅ @Sub"), false}}},
        {QStringLiteral("@[paragraph:p1:Intro]"), {{0, 21, QStringLiteral("¶ @Intro"), false}}},
        // The older form without a title shows the id.
        {QStringLiteral("@[doc:d-1]"), {{0, 10, QStringLiteral("📄 @d-1"), false}}},
        {QStringLiteral("read [Docs](https://d.io) now"), {{5, 25, QStringLiteral("Docs"), true}}},
        {QStringLiteral("[](https://d.io)"), {{0, 16, QString(), true}}},
        // A token inside a link's address is part of the link.
        {QStringLiteral("[a](@[user:u1:b]) @[here:here:here]"),
         {{0, 17, QStringLiteral("a"), true}, {18, 35, QStringLiteral("@here"), false}}},
        {QStringLiteral("@[task:t1"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QList<std::tuple<qsizetype, qsizetype, QString, bool>> got;
        for (const InlineAtom& atom : findInlineAtoms(c.text))
            got.append({atom.start, atom.end, atom.isLink() ? atom.link->label : atom.label, atom.isLink()});
        EXPECT_EQ(got, c.atoms);
    }
    const QList<InlineAtom> link = findInlineAtoms(QStringLiteral("[](https://d.io)"));
    ASSERT_EQ(link.size(), 1);
    EXPECT_EQ(link[0].link->url, QStringLiteral("https://d.io"));
}

} // namespace tolvik
