#pragma once

#include "core/theme/brightness.h"
#include "models/community/community_post.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvik {

// The small pill of the community's cards: an optional icon, then one line of text in a colour on a
// light fill of it; stadium-shaped or with the small radius. The colours are read from the theme at
// each paint. Remote text is drawn as plain text.
class CommunityPill : public QWidget
{
public:
    struct Colors
    {
        QColor text;
        QColor fill;
    };
    using ColorsFn = std::function<Colors()>;

    CommunityPill(const QString& text, ColorsFn colors, char32_t icon = 0, bool stadium = true,
                  QWidget* parent = nullptr);
    // `color` on `fillPercent` of it.
    static ColorsFn tint(std::function<QColor()> color, int fillPercent);

    const QString& text() const { return _text; }
    Colors colors() const { return _colors(); }
    char32_t icon() const { return _icon; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
    ColorsFn _colors;
    char32_t _icon = 0;
    bool _stadium = true;
};

// The type's colour: the dark variant of its hue in dark mode, the light one otherwise.
QColor communityPostTypeColor(CommunityPostType type, Brightness brightness);
char32_t communityPostTypeIcon(CommunityPostType type);

// The post type as a stadium pill of the type's colour on 13 % of it.
class CommunityPostTypeBadge : public CommunityPill
{
public:
    explicit CommunityPostTypeBadge(CommunityPostType type, QWidget* parent = nullptr);
    CommunityPostType type() const { return _type; }

private:
    CommunityPostType _type;
};

// Where a post belongs: "Public" in orange for a post without a team, else the scope's name (or
// "Workspace") in a muted ink.
class CommunityScopeBadge : public CommunityPill
{
public:
    CommunityScopeBadge(const CommunityPost& post, const std::optional<QString>& scopeName, QWidget* parent = nullptr);
    // The text the badge reads for a post.
    static QString labelFor(const CommunityPost& post, const std::optional<QString>& scopeName);
    bool isPublic() const { return _public; }

private:
    bool _public = false;
};

// A bounty's status as a pill in the status colour on a light fill of it.
class CommunityBountyStatusChip : public CommunityPill
{
public:
    explicit CommunityBountyStatusChip(BountyStatus status, QWidget* parent = nullptr);
    BountyStatus status() const { return _status; }
    static QColor colorFor(BountyStatus status);

private:
    BountyStatus _status;
};

} // namespace tolvik
