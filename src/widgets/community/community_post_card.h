#pragma once

#include "models/community/community_post.h"
#include "utils/time/instant.h"
#include "widgets/community/community_boost.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class AppFilledIcon;
class Pressable;

// What the post card shows beside the post itself.
struct CommunityPostCardValues
{
    CommunityPost post;
    std::optional<QString> scopeLabel; // the workspace's or group's name
    bool showScope = false;            // the post's team differs from the feed's scope
    bool showGamification = false;     // money bars and the boost action
    Instant now;                       // what the post's age is told against
};

// The project's funding as a whole percentage, truncated and kept within 0 to 100.
int communityFundingPercent(const CommunityPost& post);
// The tags a card shows: all but "_sample".
QStringList communityCardTags(const QStringList& tags);
// The author's name as a card shows it: the display name, else "Anonymous".
QString communityAuthorName(const CommunityPost& post);
// The initial of the author mark: the name's first character upper-cased, "?" for an empty name.
QString communityAuthorInitial(const QString& name);

// One action of a card's row: an icon and, above 0, its count.
class CommunityPostAction : public QWidget
{
    Q_OBJECT

public:
    CommunityPostAction(const QString& label, QWidget* icon, qint64 count, std::optional<QColor> color,
                        QWidget* parent = nullptr);
    qint64 count() const { return _count; }
    // The count as shown: empty at 0.
    QString countText() const;
    QString label() const { return accessibleName(); }

Q_SIGNALS:
    void tapped();

private:
    qint64 _count;
    Pressable* _press = nullptr;
};

// The tinted money line of a bounty, mission or project: the currency's icon and a text, at the
// right an optional chip or text, and under it an optional progress bar of 0 to 1.
struct CommunityMoneyLine
{
    char32_t icon = 0;
    QColor color;      // the currency's
    QColor tint;       // the box's colour, drawn faint
    QString text;
    bool boldText = false;
    QString trailingText;            // pushed to the right
    char32_t trailingIcon = 0;
    std::optional<BountyStatus> status; // a status chip at the right
    std::optional<double> progress;     // a bar under the line
    int tintPercent = 10;
};

class CommunityMoneyBar : public QWidget
{
public:
    explicit CommunityMoneyBar(CommunityMoneyLine line, QWidget* parent = nullptr);
    const CommunityMoneyLine& line() const { return _line; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CommunityMoneyLine _line;
    QWidget* _chip = nullptr;
};

// The money line a card shows for a post with gamification, none for other types.
std::optional<CommunityMoneyLine> communityCardMoneyLine(const CommunityPost& post);

// The author's face with its companion: the human's avatar with the bot in the corner, or the
// other way round for a post by the companion.
class CommunityDualAvatar : public QWidget
{
public:
    CommunityDualAvatar(AuthoredBy authoredBy, const QString& avatarUrl, const QString& userId, const QString& name,
                        QWidget* parent = nullptr);
    AuthoredBy authoredBy() const { return _authoredBy; }
    // The large face and the corner one.
    QWidget* mainFace() const { return _main; }
    QWidget* cornerFace() const { return _corner; }

private:
    AuthoredBy _authoredBy;
    QWidget* _main = nullptr;
    QWidget* _corner = nullptr;
};

// One community post in a feed: author and time, badges, title, a three-line excerpt, tags, the
// linked-task mark, the money bar (with gamification) and the like, comment and boost actions.
// Keeps nothing of its own: taps go to the host; only the author's profile opens here.
class CommunityPostCard : public QWidget
{
    Q_OBJECT

public:
    explicit CommunityPostCard(CommunityPostCardValues values, CommunityBoostAction onBoost = {},
                               QWidget* parent = nullptr);

    const CommunityPostCardValues& values() const { return _values; }
    // Shows other values in place (a recycled row).
    void setValues(CommunityPostCardValues values);
    void setBoostAction(CommunityBoostAction onBoost);

    // The shown parts, for tests and the tour; none when absent.
    QString authorText() const;
    QString initialText() const;
    QString titleText() const;
    QStringList tagTexts() const;
    bool showsSamplePill() const;
    bool showsLinkedTask() const;
    std::optional<QString> moneyBarKind() const; // "bounty", "mission", "project"
    std::optional<int> fundingPercent() const;
    CommunityPostAction* likeAction() const { return _like; }
    CommunityPostAction* commentAction() const { return _comment; }
    CommunityBoostButton* boostButton() const { return _boost; }

Q_SIGNALS:
    void tapped();
    void likeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void rebuild();
    void openAuthor();

    CommunityPostCardValues _values;
    CommunityBoostAction _onBoost;
    QWidget* _content = nullptr;
    QWidget* _initial = nullptr;
    QWidget* _author = nullptr;
    QWidget* _title = nullptr;
    QWidget* _sample = nullptr;
    QWidget* _taskMark = nullptr;
    QStringList _tags;
    std::optional<QString> _moneyBar;
    std::optional<int> _percent;
    CommunityPostAction* _like = nullptr;
    CommunityPostAction* _comment = nullptr;
    CommunityBoostButton* _boost = nullptr;
};

} // namespace tolvik
