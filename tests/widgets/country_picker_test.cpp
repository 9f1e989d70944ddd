#include "widgets/pickers/country_picker.h"

#include <gtest/gtest.h>

#include <QListWidget>

namespace tolvik {
namespace country_picker_test {

QStringList countryPickerShown(CountryPickerList& picker)
{
    QStringList names;
    const QList<Country>& all = countries();
    for (int row = 0; row < picker.list()->count(); ++row) {
        const QListWidgetItem* item = picker.list()->item(row);
        if (!item->isHidden())
            names.append(all[item->data(Qt::UserRole).toInt()].name);
    }
    return names;
}

TEST(CountryPicker, SearchMatchesNamesDialCodesAndExactIsoCodesInTableOrder)
{
    CountryPickerList picker(std::nullopt);
    struct Case
    {
        const char* query;
        QStringList includes;
        QStringList excludes;
    };
    const Case cases[] = {
        {"  IN ", {QStringLiteral("India"), QStringLiteral("Argentina"), QStringLiteral("Indonesia")}, {QStringLiteral("Germany")}},
        {"+1-", {QStringLiteral("American Samoa"), QStringLiteral("Anguilla")}, {QStringLiteral("India")}},
        {"93", {QStringLiteral("Afghanistan")}, {}},
        {"+93", {QStringLiteral("Afghanistan")}, {}},
        {"d", {QStringLiteral("Andorra")}, {QStringLiteral("Germany")}},
    };
    for (const Case& c : cases) {
        picker.filter(QString::fromUtf8(c.query));
        const QStringList shown = countryPickerShown(picker);
        for (const QString& name : c.includes)
            EXPECT_TRUE(shown.contains(name)) << c.query << " " << name.toStdString();
        for (const QString& name : c.excludes)
            EXPECT_FALSE(shown.contains(name)) << c.query << " " << name.toStdString();
        EXPECT_FALSE(picker.emptyNote()->isVisibleTo(&picker)) << c.query;
    }
    picker.filter(QStringLiteral("  IN "));
    const QStringList in = countryPickerShown(picker);
    EXPECT_LT(in.indexOf(QStringLiteral("Argentina")), in.indexOf(QStringLiteral("India"))) << "table order";

    picker.filter(QStringLiteral("zzzz"));
    EXPECT_TRUE(countryPickerShown(picker).isEmpty());
    EXPECT_TRUE(picker.emptyNote()->isVisibleTo(&picker));
    EXPECT_FALSE(picker.list()->isVisibleTo(&picker));
    picker.filter(QString());
    EXPECT_EQ(countryPickerShown(picker).size(), countries().size());
}

TEST(CountryPicker, OnlyTheCurrentCountryCarriesTheMark)
{
    const QList<Country>& all = countries();
    const auto india = std::find_if(all.begin(), all.end(), [](const Country& c) { return c.code == QLatin1String("IN"); });
    ASSERT_NE(india, all.end());
    CountryPickerList picker(*india);
    int marked = 0;
    for (int row = 0; row < picker.list()->count(); ++row) {
        const QListWidgetItem* item = picker.list()->item(row);
        if (item->data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("current")) {
            ++marked;
            EXPECT_EQ(all[item->data(Qt::UserRole).toInt()].code, QStringLiteral("IN"));
        }
    }
    EXPECT_EQ(marked, 1);
}

} // namespace country_picker_test
} // namespace tolvik
