#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <utility>

namespace tolvik {

class MessageMention;

// One person inserted into a caption: the caption holds "@" + name over [start, end).
struct ShareCaptionPick
{
    QString userId;
    QString name;
    qsizetype start = 0;
    qsizetype end = 0; // start + 1 + name length

    bool operator==(const ShareCaptionPick&) const = default;
};

// The caption of a share: its text and selection, the people mentioned in it,
// and the message text it sends. The caption field follows valueChanged and
// reports the user's edits through setValue.
class ShareCaptionMentions : public QObject
{
    Q_OBJECT

public:
    explicit ShareCaptionMentions(QObject* parent = nullptr);

    const QString& text() const { return _text; }
    qsizetype selectionStart() const { return _selectionStart; }
    qsizetype selectionEnd() const { return _selectionEnd; }
    const QList<ShareCaptionPick>& picks() const { return _picks; }

    // An edit or a cursor move by the user; picks follow the text.
    void setValue(const QString& text, qsizetype selectionStart, qsizetype selectionEnd);
    void setValue(const QString& text) { setValue(text, text.size(), text.size()); }
    void setCursor(qsizetype cursor) { setValue(_text, cursor, cursor); }

    // The query typed after "@" at the cursor ("" for a lone "@"), or none;
    // none while the cursor stands on an inserted mention.
    std::optional<QString> query() const;
    // Replaces the query being typed by "@name " and keeps the pick.
    void insert(const QString& userId, const QString& name);
    // The chats changed: every mention turns back into its plain name.
    void clearForChangedTargets();
    // The message text with mention tokens and the spans of those tokens.
    std::pair<QString, QList<MessageMention>> serialize() const;

    static bool stillNames(const QString& text, const ShareCaptionPick& pick);

Q_SIGNALS:
    void valueChanged();

private:
    void apply(const QString& text, qsizetype cursor);
    void reconcile();

    QString _text;
    qsizetype _selectionStart = 0;
    qsizetype _selectionEnd = 0;
    QString _lastText;
    QList<ShareCaptionPick> _picks;
};

} // namespace tolvik
