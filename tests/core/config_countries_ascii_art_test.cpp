#include "core/config/ascii_art.h"
#include "core/config/countries.h"

#include <gtest/gtest.h>

#include <QSet>

namespace tolvik {
namespace {

TEST(CountryTableTest, CountsOrderAndSharedDialCodes)
{
    const QList<Country>& table = countries();
    ASSERT_EQ(table.size(), 231);
    int hyphenated = 0;
    QSet<QString> codes;
    for (qsizetype i = 0; i < table.size(); ++i) {
        const Country& country = table[i];
        SCOPED_TRACE(country.code.toStdString());
        codes.insert(country.code);
        EXPECT_EQ(codes.size(), i + 1) << "duplicate code";
        EXPECT_EQ(country.code.size(), 2);
        EXPECT_EQ(country.code, country.code.toUpper());
        EXPECT_TRUE(country.dialCode.startsWith(QLatin1Char('+')));
        EXPECT_GE(country.maxDigits, 4);
        EXPECT_LE(country.maxDigits, 12);
        if (country.dialCode.contains(QLatin1Char('-'))) {
            ++hyphenated;
            EXPECT_TRUE(country.dialCode.startsWith(QStringLiteral("+1-")));
            EXPECT_EQ(country.dialCode.size(), 6);
        }
        // The flag is the code's two regional indicator symbols.
        const QList<uint> flag = country.flag.toUcs4();
        ASSERT_EQ(flag.size(), 2);
        EXPECT_EQ(flag[0], 0x1F1E6u + uint(country.code[0].unicode() - u'A'));
        EXPECT_EQ(flag[1], 0x1F1E6u + uint(country.code[1].unicode() - u'A'));
    }
    EXPECT_EQ(hyphenated, 23);
    EXPECT_EQ(table.first().code, QStringLiteral("AF"));
    EXPECT_EQ(table.last().code, QStringLiteral("ZW"));
    EXPECT_EQ(table.first().flag, QString::fromUtf8("\xF0\x9F\x87\xA6\xF0\x9F\x87\xAB"));

    const struct
    {
        const char* dialCode;
        QSet<QString> codes;
    } shared[] = {
        {"+1", {QStringLiteral("CA"), QStringLiteral("US")}},
        {"+7", {QStringLiteral("KZ"), QStringLiteral("RU")}},
        {"+44", {QStringLiteral("GB"), QStringLiteral("IM"), QStringLiteral("JE")}},
        {"+61", {QStringLiteral("AU"), QStringLiteral("CX")}},
        {"+262", {QStringLiteral("RE"), QStringLiteral("YT")}},
    };
    for (const auto& group : shared) {
        QSet<QString> found;
        for (const Country& country : table) {
            if (country.dialCode == QLatin1String(group.dialCode))
                found.insert(country.code);
        }
        EXPECT_EQ(found, group.codes) << group.dialCode;
    }
}

TEST(CountryTableTest, LookupByExactCode)
{
    EXPECT_FALSE(countryByIso(QStringLiteral("in")).has_value());
    EXPECT_FALSE(countryByIso(QString()).has_value());
    EXPECT_FALSE(countryByIso(QStringLiteral("IND")).has_value());

    const struct
    {
        const char* code;
        const char* name;
        const char* dialCode;
        int maxDigits;
    } cases[] = {
        {"IN", "India", "+91", 10},
        {"NU", "Niue", "+683", 4},
        {"SH", "Saint Helena", "+290", 4},
        {"ID", "Indonesia", "+62", 12},
        {"AS", "American Samoa", "+1-684", 10},
        {"CD", "Congo (DRC)", "+243", 9},
        {"VI", "Virgin Islands (US)", "+1-340", 10},
    };
    for (const auto& c : cases) {
        const std::optional<Country> country = countryByIso(QLatin1String(c.code));
        ASSERT_TRUE(country.has_value()) << c.code;
        EXPECT_EQ(country->name, QLatin1String(c.name));
        EXPECT_EQ(country->dialCode, QLatin1String(c.dialCode));
        EXPECT_EQ(country->maxDigits, c.maxDigits);
    }
}

struct FigureShape
{
    const char* name;
    const QStringList& frames;
    QList<int> drawnLines;
    QList<int> widest;
};

TEST(AsciiArtTest, FramesKeepTheirShapeAndClosingLine)
{
    const FigureShape figures[] = {
        {"egg_sequence", AsciiArt::egg_sequence(), {7, 7, 7}, {17, 17, 17}},
        {"hatching_sequence", AsciiArt::hatching_sequence(), {7, 7, 7, 6, 6}, {17, 17, 18, 21, 17}},
        {"wendo_idle", AsciiArt::wendo_idle(), {6, 6, 6, 6}, {17, 17, 17, 17}},
        {"zimo_formation", AsciiArt::zimo_formation(), {7, 7, 5, 6, 8, 12}, {31, 29, 16, 18, 20, 22}},
    };
    for (const FigureShape& figure : figures) {
        ASSERT_EQ(figure.frames.size(), figure.drawnLines.size()) << figure.name;
        for (qsizetype i = 0; i < figure.frames.size(); ++i) {
            SCOPED_TRACE(std::string(figure.name) + " frame " + std::to_string(i));
            const QString& frame = figure.frames[i];
            ASSERT_TRUE(frame.endsWith(QStringLiteral("\n  ")));
            QStringList lines = frame.split(QLatin1Char('\n'));
            EXPECT_EQ(lines.takeLast(), QStringLiteral("  "));
            int drawn = 0;
            int widest = 0;
            for (const QString& line : lines) {
                for (const QChar c : line)
                    EXPECT_TRUE(c.unicode() >= 0x20 && c.unicode() < 0x7F) << "not ASCII";
                if (!line.trimmed().isEmpty())
                    ++drawn;
                widest = std::max(widest, int(line.size()));
            }
            EXPECT_EQ(drawn, figure.drawnLines[i]);
            EXPECT_EQ(widest, figure.widest[i]);
        }
    }
    // The figures padded with blank lines.
    EXPECT_EQ(AsciiArt::zimo_formation()[2].count(QLatin1Char('\n')), 10);
    EXPECT_EQ(AsciiArt::zimo_formation()[3].count(QLatin1Char('\n')), 9);
    EXPECT_TRUE(AsciiArt::zimo_formation().last().contains(QStringLiteral("Zimo")));
    EXPECT_EQ(AsciiArt::hatching_sequence().last(), AsciiArt::wendo_idle().first());
    EXPECT_NE(AsciiArt::wendo_idle()[1], AsciiArt::wendo_idle()[0]);
}

TEST(AsciiArtTest, NamedWendoAddsTheNameLine)
{
    const QString idle = AsciiArt::wendo_idle().first();
    const QString drawn = idle.chopped(2);
    EXPECT_EQ(AsciiArt::namedWendo(QStringLiteral("Pip")), drawn + QStringLiteral("      ~ Pip ~\n  "));
    EXPECT_EQ(AsciiArt::namedWendo(QString()), drawn + QStringLiteral("      ~  ~\n  "));
}

} // namespace
} // namespace tolvik
