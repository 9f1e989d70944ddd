#include "app_bootstrap/startup/env_file.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

struct EnvLineCase
{
    const char* name;
    QString text;
    QString key;
    QString expected; // null: the key must be absent
};

TEST(EnvFile, ReadsEachLineForm)
{
    const std::vector<EnvLineCase> cases = {
        {"plain", QStringLiteral("A=b"), QStringLiteral("A"), QStringLiteral("b")},
        {"spaces around", QStringLiteral("  A =  b c  "), QStringLiteral("A"), QStringLiteral("b c")},
        {"export prefix", QStringLiteral("export A=b"), QStringLiteral("A"), QStringLiteral("b")},
        {"double quotes", QStringLiteral("A=\"b # not a comment\""), QStringLiteral("A"), QStringLiteral("b # not a comment")},
        {"single quotes", QStringLiteral("A='x=\"y\"'"), QStringLiteral("A"), QStringLiteral("x=\"y\"")},
        {"escapes in double quotes", QStringLiteral("A=\"l1\\nl2 \\\"q\\\"\""), QStringLiteral("A"), QStringLiteral("l1\nl2 \"q\"")},
        {"no escapes in single quotes", QStringLiteral("A='l1\\n'"), QStringLiteral("A"), QStringLiteral("l1\\n")},
        {"inline comment", QStringLiteral("A=b # note"), QStringLiteral("A"), QStringLiteral("b")},
        {"hash inside a value", QStringLiteral("A=http://h/p#frag"), QStringLiteral("A"), QStringLiteral("http://h/p#frag")},
        {"equals inside a value", QStringLiteral("A=k=v=w"), QStringLiteral("A"), QStringLiteral("k=v=w")},
        {"empty value", QStringLiteral("A="), QStringLiteral("A"), QStringLiteral("")},
        {"empty quotes", QStringLiteral("A=\"\""), QStringLiteral("A"), QStringLiteral("")},
        {"CRLF", QStringLiteral("A=b\r\nC=d\r\n"), QStringLiteral("A"), QStringLiteral("b")},
        {"byte order mark", QStringLiteral("\uFEFFA=b"), QStringLiteral("A"), QStringLiteral("b")},
        {"later wins", QStringLiteral("A=1\nA=2"), QStringLiteral("A"), QStringLiteral("2")},
        {"comment line", QStringLiteral("# A=b"), QStringLiteral("A"), QString()},
        {"no equals sign", QStringLiteral("A"), QStringLiteral("A"), QString()},
        {"bad key", QStringLiteral("1A=b"), QStringLiteral("1A"), QString()},
        {"unterminated quote", QStringLiteral("A=\"b"), QStringLiteral("A"), QString()},
    };
    for (const EnvLineCase& c : cases) {
        const QHash<QString, QString> values = parseEnvText(c.text);
        if (c.expected.isNull()) {
            EXPECT_FALSE(values.contains(c.key)) << c.name;
        } else {
            ASSERT_TRUE(values.contains(c.key)) << c.name;
            EXPECT_EQ(values.value(c.key), c.expected) << c.name;
        }
    }
}

TEST(EnvFile, AWholeFileWithProblemsKeepsTheGoodLines)
{
    const QString text = QStringLiteral(
        "# Deployment\n"
        "\n"
        "SUPABASE_URL=https://example.supabase.co\n"
        "this line is junk\n"
        "export SUPABASE_ANON_KEY='anon'\n"
        "BROKEN=\"open\n"
        "   \n"
        "GEMINI_MODEL=\n");
    QStringList problems;
    const QHash<QString, QString> values = parseEnvText(text, &problems);
    EXPECT_EQ(values.size(), 3);
    EXPECT_EQ(values.value(QStringLiteral("SUPABASE_URL")), QStringLiteral("https://example.supabase.co"));
    EXPECT_EQ(values.value(QStringLiteral("SUPABASE_ANON_KEY")), QStringLiteral("anon"));
    EXPECT_TRUE(values.contains(QStringLiteral("GEMINI_MODEL")));
    ASSERT_EQ(problems.size(), 2);
    EXPECT_TRUE(problems[0].startsWith(QStringLiteral("line 4:")));
    EXPECT_TRUE(problems[1].startsWith(QStringLiteral("line 6:")));
}

} // namespace
} // namespace tolvik
