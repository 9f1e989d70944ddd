#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace tolvik {

// Finding links in what people type. Pure text functions, never the network.
// Offsets count UTF-16 code units (QString indices): `start` inclusive, `end` exclusive.

struct UrlSpan
{
    QString url;
    qsizetype start = 0;
    qsizetype end = 0;
    bool operator==(const UrlSpan&) const = default;
};

struct EmailSpan
{
    QString email;
    qsizetype start = 0;
    qsizetype end = 0;
    bool operator==(const EmailSpan&) const = default;
};

// A stretch of text that bare domains must not overlap.
struct TextSpan
{
    qsizetype start = 0;
    qsizetype end = 0;
    bool operator==(const TextSpan&) const = default;
};

// The first http(s) address, without a trailing run of . , ! ? ; : ) ] } * _ ~
std::optional<QString> extractFirstUrl(const QString& text);
std::optional<UrlSpan> extractFirstUrlSpan(const QString& text);
// Every such address, left to right, trimmed the same way.
std::vector<UrlSpan> extractUrlSpans(const QString& text);

// E-mail addresses whose domain ends in a country code or a known ending.
std::vector<EmailSpan> extractEmailSpans(const QString& text);

// Domains written without a scheme ("shop.com", "shop.com:8080/a"), with a known
// ending, except those overlapping `excluded` (pass the e-mail spans of the same
// text so an address's domain is not linked twice). `url` is the text as written.
std::vector<UrlSpan> extractBareDomainSpans(const QString& text, const std::vector<TextSpan>& excluded = {});
bool containsBareDomain(const QString& text);

// "https://" + text, unless the text already starts with http:// or https:// (any case).
QString bareDomainToUrl(const QString& text);

// A short title for a link card: the path, else the host without "www.", else
// the address; cut to 80 characters with "…".
QString titleFromUrl(const QString& url);

// "@handle" when the address is an X profile (x.com or twitter.com, with or
// without "www."), else nothing.
std::optional<QString> xProfileHandle(const QString& url);

// The text without one trailing t.co short link, trimmed.
QString stripTrailingTco(const QString& text);

// The 11-character YouTube video id of a bare id or a watch, youtu.be, embed,
// shorts or live address; nothing otherwise. A null QString is "no address".
std::optional<QString> youtubeVideoId(const QString& url);

} // namespace tolvik
