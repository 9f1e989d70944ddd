#include "core/theme/theme_controller.h"
#include "widgets/people/people_test_support.h"
#include "widgets/people/person_avatar.h"
#include "widgets/people/person_faces.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

QList<PersonFace> peopleNamed(const QStringList& names)
{
    QList<PersonFace> out;
    for (const QString& n : names)
        out.append({QString(), n.toLower(), n});
    return out;
}

TEST(PersonFaces, SixPeopleShowFourFacesAndTheRestAsACount)
{
    test::ScopedPersonDirectory people;
    const QStringList names{QStringLiteral("Ann"), QStringLiteral("Bo"), QStringLiteral("Cy"),
                            QStringLiteral("Di"), QStringLiteral("Ed"), QStringLiteral("Flo")};
    PersonFaces faces(peopleNamed(names));

    EXPECT_EQ(faces.stackWidth(), 58);
    EXPECT_EQ(faces.countText(), QStringLiteral("+2"));
    EXPECT_EQ(faces.accessibleName(), QStringLiteral("Ann, Bo, Cy, Di, Ed, Flo"));
    ASSERT_EQ(faces.faces().size(), 4);
    for (int i = 0; i < 4; ++i) {
        PersonAvatar* face = faces.faces()[i];
        EXPECT_EQ(face->diameter(), 18);
        EXPECT_EQ(face->mapTo(&faces, QPoint(0, 0)), QPoint(12 * i + 2, 2));
        EXPECT_TRUE(face->accessibleName().isEmpty());
    }
    EXPECT_EQ(faces.height(), 22);
    EXPECT_GT(faces.width(), 58 + 4); // room for the count after the gap

    // The first face lies over the second where they overlap.
    faces.show();
    const QColor first = faces.faces()[0]->fillColor();
    ASSERT_NE(first, faces.faces()[1]->fillColor());
    EXPECT_TRUE(test::closeColour(test::pixelAt(faces, 18, 11), first));
}

TEST(PersonFaces, FewPeopleNeedNoCount)
{
    test::ScopedPersonDirectory people;
    PersonFaces one(peopleNamed({QStringLiteral("Solo")}));
    EXPECT_EQ(one.stackWidth(), 22);
    EXPECT_EQ(one.size(), QSize(22, 22));
    EXPECT_TRUE(one.countText().isEmpty());

    PersonFaces four(peopleNamed({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
    EXPECT_EQ(four.size(), QSize(58, 22));
    EXPECT_TRUE(four.countText().isEmpty());

    PersonFaces none({});
    EXPECT_EQ(none.size(), QSize(0, 0));
    EXPECT_TRUE(none.faces().isEmpty());
}

} // namespace
} // namespace tolvik
