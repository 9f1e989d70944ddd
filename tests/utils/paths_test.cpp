#include "utils/paths/file_guards.h"
#include "utils/paths/url_parts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

namespace tolvik {
namespace {

void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

} // namespace

TEST(UrlParts, PathPartEncodesEverythingButUnreservedCharacters)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"abc-XYZ_0.9~", "abc-XYZ_0.9~"},
        {"a/b", "a%2Fb"},
        {"a b+c", "a%20b%2Bc"},
        {"q?x=1&y#f", "q%3Fx%3D1%26y%23f"},
        {"100%", "100%25"},
        {"caf\xc3\xa9", "caf%C3%A9"},
        {"\xf0\x9f\x98\x80", "%F0%9F%98%80"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"..a", "..a"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pathPart(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;

    // An encoded segment stays one segment, even after QUrl parses the URL.
    const QUrl url(QStringLiteral("https://h/api/v1/rooms/") + pathPart(QStringLiteral("../../admin?x")) + "/messages");
    EXPECT_EQ(url.path(QUrl::FullyEncoded).count('/'), 5);
    EXPECT_EQ(url.query(), QString());
}

TEST(UrlParts, RouteAndLinkIdsShareOneReversibleEncoding)
{
    for (const QString& id : {QStringLiteral("room-1_a"), QStringLiteral("a/b?c#d"), QStringLiteral("x y%z"),
                              QStringLiteral("\u00e9\U0001F600"), QStringLiteral(".."), QString()}) {
        EXPECT_EQ(encodeRouteId(id), encodeLinkId(id));
        EXPECT_EQ(encodeRouteId(id), pathPart(id));
        EXPECT_EQ(decodeRouteId(encodeRouteId(id)), id);
    }
}

TEST(FileGuards, SafeFileNamesAreLettersDigitsDashAndUnderscore)
{
    for (const char* ok : {"a", "user_123", "A-b-C", "0", "___"})
        EXPECT_TRUE(isSafeFileName(QString::fromUtf8(ok))) << ok;
    for (const char* bad : {"", ".", "..", "a.b", "a/b", "a\\b", "a b", "-\n", "caf\xc3\xa9", "~x", "x:y"})
        EXPECT_FALSE(isSafeFileName(QString::fromUtf8(bad))) << bad;
    EXPECT_FALSE(isSafeFileName(QStringLiteral("a\0b")));
    EXPECT_TRUE(isSafeFileName(QString(255, 'a')));
    EXPECT_FALSE(isSafeFileName(QString(256, 'a')));

    EXPECT_EQ(userFolderName(QStringLiteral("u_42-x")), QStringLiteral("u_42-x"));
    EXPECT_FALSE(userFolderName(QStringLiteral("../other")).has_value());
    EXPECT_FALSE(userFolderName(QString()).has_value());
}

TEST(FileGuards, RemoveInsideDeletesOnlyWithinTheAllowedRoots)
{
    QTemporaryDir sandbox;
    const QString root = sandbox.path() + "/cache";
    const QString outside = sandbox.path() + "/keep";
    touch(root + "/a.bin");
    touch(root + "/sub/deep/b.bin");
    touch(outside + "/secret.txt");
    touch(sandbox.path() + "/cache-sibling/c.bin");

    EXPECT_TRUE(removeInside(root + "/a.bin", {root}));
    EXPECT_FALSE(QFile::exists(root + "/a.bin"));
    EXPECT_FALSE(removeInside(root + "/a.bin", {root})) << "already gone";

    // Escapes by "..", by a name sharing the root's prefix, and the root itself.
    EXPECT_FALSE(removeInside(root + "/../keep/secret.txt", {root}));
    EXPECT_FALSE(removeInside(root + "/sub/../../keep", {root}));
    EXPECT_FALSE(removeInside(sandbox.path() + "/cache-sibling/c.bin", {root}));
    EXPECT_FALSE(removeInside(root, {root}));
    EXPECT_FALSE(removeInside(root + "/sub/..", {root}));
    EXPECT_FALSE(removeInside(root + "/sub/deep/b.bin", {}));
    EXPECT_TRUE(QFile::exists(outside + "/secret.txt"));
    EXPECT_TRUE(QFile::exists(sandbox.path() + "/cache-sibling/c.bin"));
    EXPECT_TRUE(QDir(root).exists());

    // ".." that stays inside is fine; folders go recursively.
    EXPECT_TRUE(removeInside(root + "/sub/deep/../deep", {outside, root}));
    EXPECT_FALSE(QDir(root + "/sub/deep").exists());
    EXPECT_TRUE(QDir(root + "/sub").exists());
}

TEST(FileGuards, RemoveInsideNeverFollowsLinksOut)
{
    QTemporaryDir sandbox;
    const QString root = sandbox.path() + "/cache";
    const QString outside = sandbox.path() + "/keep";
    touch(outside + "/secret.txt");
    touch(outside + "/folder/inner.txt");
    touch(root + "/real.bin");
    ASSERT_TRUE(QFile::link(outside + "/secret.txt", root + "/file-link"));
    ASSERT_TRUE(QFile::link(outside + "/folder", root + "/dir-link"));
    ASSERT_TRUE(QFile::link(outside, root + "/escape"));

    EXPECT_FALSE(removeInside(root + "/file-link", {root}));
    EXPECT_FALSE(removeInside(root + "/dir-link", {root}));
    EXPECT_FALSE(removeInside(root + "/escape/secret.txt", {root}));
    EXPECT_TRUE(QFile::exists(outside + "/secret.txt"));
    EXPECT_TRUE(QFile::exists(outside + "/folder/inner.txt"));

    // A folder inside holding a link out: the folder goes, the link's target stays.
    touch(root + "/holder/x.bin");
    ASSERT_TRUE(QFile::link(outside + "/folder", root + "/holder/out"));
    EXPECT_TRUE(removeInside(root + "/holder", {root}));
    EXPECT_FALSE(QFileInfo::exists(root + "/holder"));
    EXPECT_TRUE(QFile::exists(outside + "/folder/inner.txt"));

    // A root reached through a link is compared by its real path.
    const QString rootLink = sandbox.path() + "/cache-link";
    ASSERT_TRUE(QFile::link(root, rootLink));
    EXPECT_TRUE(removeInside(rootLink + "/real.bin", {root}));
    EXPECT_FALSE(QFile::exists(root + "/real.bin"));
}

} // namespace tolvik
