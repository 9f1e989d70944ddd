#include "utils/files/plain_file_name.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

qsizetype plainNameBytes(const QString& text)
{
    return text.toUtf8().size();
}

} // namespace

TEST(PlainFileName, CleansNamesFromOutside)
{
    struct Case
    {
        QString name;
        QString copy;
        QString out;
    };
    const QString lone = QString(QChar(0xD800)) + QStringLiteral("x") + QChar(0xDC00);
    const Case cases[] = {
        {QStringLiteral("report.pdf"), QString(), QStringLiteral("report.pdf")},
        {QStringLiteral("a/b\\c:d*e?f\"g<h>i|j.txt"), QString(), QStringLiteral("a_b_c_d_e_f_g_h_i_j.txt")},
        {QStringLiteral("tab\there\u0085\u007f.txt"), QString(), QStringLiteral("tab_here__.txt")},
        {QStringLiteral("../../etc/passwd"), QString(), QStringLiteral(".._.._etc_passwd")},
        {QStringLiteral("notes. . ."), QString(), QStringLiteral("notes")},
        {QStringLiteral(". . ."), QString(), QStringLiteral("fallback.bin")},
        {QStringLiteral(".."), QString(), QStringLiteral("fallback.bin")},
        {QStringLiteral("   "), QString(), QStringLiteral("fallback.bin")},
        {QString(), QString(), QStringLiteral("fallback.bin")},
        {lone, QString(), QStringLiteral("_x_")},
        {QStringLiteral("\U0001F600.png"), QString(), QStringLiteral("\U0001F600.png")},
        // Device names of the Windows family.
        {QStringLiteral("CON.txt"), QString(), QStringLiteral("_CON.txt")},
        {QStringLiteral("con"), QString(), QStringLiteral("_con")},
        {QStringLiteral("Aux  .tar.gz"), QString(), QStringLiteral("_Aux  .tar.gz")},
        {QStringLiteral("lpt\u00B9.log"), QString(), QStringLiteral("_lpt\u00B9.log")},
        {QStringLiteral("COM9"), QString(), QStringLiteral("_COM9")},
        {QStringLiteral("conout$.x"), QString(), QStringLiteral("_conout$.x")},
        {QStringLiteral("COM0"), QString(), QStringLiteral("COM0")},
        {QStringLiteral("console.txt"), QString(), QStringLiteral("console.txt")},
        {QStringLiteral("nullable"), QString(), QStringLiteral("nullable")},
        // The copy text goes before the extension.
        {QStringLiteral("Report.pdf"), QStringLiteral(" (2)"), QStringLiteral("Report (2).pdf")},
        {QStringLiteral(".bashrc"), QStringLiteral(" (1)"), QStringLiteral(".bashrc (1)")},
        {QStringLiteral("archive"), QStringLiteral(" (3)"), QStringLiteral("archive (3)")},
        {QStringLiteral("x.") + QString(40, QLatin1Char('e')), QStringLiteral(" (1)"),
         QStringLiteral("x.") + QString(40, QLatin1Char('e')) + QStringLiteral(" (1)")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plainFileName(c.name, QStringLiteral("fallback.bin"), c.copy), c.out) << c.name.toStdString();
}

TEST(PlainFileName, TheFallbackCannotBecomeAPath)
{
    EXPECT_EQ(plainFileName(QString(), QStringLiteral("../up")), QStringLiteral(".._up"));
    EXPECT_EQ(plainFileName(QStringLiteral("..."), QStringLiteral("..")), QStringLiteral("file"));
    EXPECT_EQ(plainFileName(QStringLiteral(""), QStringLiteral("nul")), QStringLiteral("_nul"));
}

TEST(PlainFileName, LongNamesAreCutToTwoHundredFiftyFiveBytes)
{
    // 296 bytes of stem and ".pdf": the stem is cut, the extension stays.
    const QString ascii = QString(296, QLatin1Char('a')) + QStringLiteral(".pdf");
    const QString cutAscii = plainFileName(ascii, QStringLiteral("f"));
    EXPECT_EQ(cutAscii, QString(251, QLatin1Char('a')) + QStringLiteral(".pdf"));

    // Three-byte characters never split: 85 of them would be 255 bytes with no
    // room for ".pdf", so 83 (249 bytes) remain.
    const QString wide = QString(100, QChar(0x20AC)) + QStringLiteral(".pdf");
    const QString cutWide = plainFileName(wide, QStringLiteral("f"));
    EXPECT_EQ(cutWide, QString(83, QChar(0x20AC)) + QStringLiteral(".pdf"));
    EXPECT_LE(plainNameBytes(cutWide), 255);

    // Four-byte characters (surrogate pairs) stay whole too.
    const QString emoji = QString(QStringLiteral("\U0001F600")).repeated(80);
    const QString cutEmoji = plainFileName(emoji, QStringLiteral("f"), QStringLiteral(" (2)"));
    EXPECT_EQ(cutEmoji, QString(QStringLiteral("\U0001F600")).repeated(62) + QStringLiteral(" (2)"));

    // An extension over 32 bytes counts as stem and is cut with it.
    const QString longExtension = QString(250, QLatin1Char('s')) + QLatin1Char('.') + QString(40, QLatin1Char('e'));
    const QString cutLong = plainFileName(longExtension, QStringLiteral("f"));
    EXPECT_EQ(plainNameBytes(cutLong), 255);
    EXPECT_TRUE(cutLong.startsWith(QString(250, QLatin1Char('s')) + QLatin1Char('.')));

    // A cut that ends in dots or spaces loses them.
    const QString spaced = QString(250, QLatin1Char('a')) + QString(20, QLatin1Char(' ')) + QStringLiteral("b");
    EXPECT_EQ(plainFileName(spaced, QStringLiteral("f")), QString(250, QLatin1Char('a')));

    // Even an oversized copy text cannot push the name past the limit.
    EXPECT_LE(plainNameBytes(plainFileName(QStringLiteral("a.txt"), QStringLiteral("f"), QString(300, QLatin1Char('c')))),
              255);
}

} // namespace tolvik
