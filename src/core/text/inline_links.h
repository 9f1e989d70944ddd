#pragma once

#include <QString>

#include <vector>

namespace tolvik {

// Links in the inline Markdown form "[label](address)". Offsets count UTF-16
// code units.

struct InlineLink
{
    QString label;       // may be empty
    QString url;
    qsizetype start = 0; // at "["
    qsizetype end = 0;   // just after ")"
    bool operator==(const InlineLink&) const = default;
};

// The field after a paste and where the caret goes (just after the insert).
struct PasteLinkOutcome
{
    QString text;
    qsizetype offset = 0;
    bool operator==(const PasteLinkOutcome&) const = default;
};

// An http or https address with a host.
bool isHttpUrl(const QString& text);
// An address whose scheme is http, https or mailto; no host needed. Ask this
// before opening any address in a browser or web view.
bool isSafeUrl(const QString& text);

std::vector<InlineLink> parseInlineLinks(const QString& text);
// Each link replaced by its label, or by its address when the label is empty.
QString flattenMarkdownLinks(const QString& text);

// "[label](address)" with the label on one line without brackets and the
// address's parentheses encoded, so the result always reads back as one link.
QString buildLinkMarkdown(const QString& label, const QString& url);
QString encodeLinkUrl(const QString& url);

// The host of an address, or the trimmed text when it has none.
QString domainFromUrl(const QString& url);

// Pasting into a text field: a single safe address pasted over a selection
// turns the selection into a link to it; anything else is inserted as pasted.
// Out-of-range selections are brought into range first.
PasteLinkOutcome resolvePaste(const QString& pasted, qsizetype selectionStart, qsizetype selectionEnd,
                              const QString& fieldText);

// The composer's link command: "[label](address)" over the selection
// [selectionStart, selectionEnd) when it is one (both non-negative and
// different), else at `baseOffset`, or at the end when any of the three is
// negative. An empty label becomes the address's host (or the whole address).
PasteLinkOutcome insertComposerLink(const QString& fieldText, qsizetype selectionStart, qsizetype selectionEnd,
                                    qsizetype baseOffset, const QString& label, const QString& url);

} // namespace tolvik
