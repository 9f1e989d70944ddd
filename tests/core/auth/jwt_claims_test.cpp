#include "core/auth/jwt_claims.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace tolvik {
namespace {

// A token whose middle part is the given bytes, base64url without padding.
QString jwtClaimsTestToken(const QByteArray& payload)
{
    const QByteArray middle =
        payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("eyJhbGciOiJIUzI1NiJ9.") + QString::fromLatin1(middle) + QStringLiteral(".sig");
}

} // namespace

TEST(JwtClaims, DecodesPayloadWhosePaddingIsMissing)
{
    // 43 bytes of JSON: base64 needs "==" that the token leaves out.
    const QByteArray payload = R"({"sub":"user-1","exp":1700000000,"x":"é1"})";
    ASSERT_TRUE(payload.toBase64().endsWith('='));
    const QString token = jwtClaimsTestToken(payload);

    const auto claims = readJwtClaims(token);
    ASSERT_TRUE(claims.has_value());
    EXPECT_EQ((*claims)["sub"], "user-1");
    EXPECT_EQ((*claims)["x"].get<QString>(), QStringLiteral("é1"));
    EXPECT_EQ(jwtSubject(token), QStringLiteral("user-1"));
    EXPECT_EQ(jwtExpirySeconds(token), 1700000000);
}

TEST(JwtClaims, MalformedTokensHaveNoClaims)
{
    const QString notJson = jwtClaimsTestToken("not json");
    const QString list = jwtClaimsTestToken("[1,2]");
    const QString badUtf8 = jwtClaimsTestToken("{\"sub\":\"\xff\xfe\"}");
    const QString cases[] = {
        QString(),
        QStringLiteral("no-dot-at-all"),
        notJson,
        list,
        badUtf8,
        QStringLiteral("a.!!!$$.c"), // not base64url
    };
    for (const QString& token : cases) {
        EXPECT_FALSE(readJwtClaims(token).has_value()) << token.toStdString();
        EXPECT_FALSE(jwtSubject(token).has_value()) << token.toStdString();
    }
    EXPECT_FALSE(readJwtClaims(std::optional<QString>()).has_value());
}

TEST(JwtClaims, TwoPartTokenIsEnough)
{
    const QString token = QStringLiteral("h.") + QString::fromLatin1(QByteArray(R"({"sub":"u"})").toBase64(
                                                     QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    EXPECT_EQ(jwtSubject(token), QStringLiteral("u"));
}

TEST(JwtClaims, SubjectMustBeNonEmptyText)
{
    const char* payloads[] = {R"({"sub":""})", R"({"sub":42})", R"({"sub":null})", R"({"exp":1})"};
    for (const char* payload : payloads)
        EXPECT_FALSE(jwtSubject(jwtClaimsTestToken(payload)).has_value()) << payload;
}

TEST(JwtClaims, ExpiryReadsNumbersOnly)
{
    EXPECT_EQ(jwtExpirySeconds(jwtClaimsTestToken(R"({"exp":1700000000.7})")), 1700000000);
    EXPECT_FALSE(jwtExpirySeconds(jwtClaimsTestToken(R"({"exp":"1700000000"})")).has_value());
    EXPECT_FALSE(jwtExpirySeconds(jwtClaimsTestToken(R"({"sub":"u"})")).has_value());
}

} // namespace tolvik
