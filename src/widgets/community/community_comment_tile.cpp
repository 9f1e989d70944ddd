#include "widgets/community/community_comment_tile.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/link_cards/internal_link_cards.h"
#include "widgets/people/person_avatar.h"
#include "widgets/people/person_name.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/row_action_buttons.h"
#include "widgets/ui/text/themed_label.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {

CommunityCommentTile::CommunityCommentTile(Values values, InternalLinkPreviews* previews, QWidget* parent)
    : QWidget(parent), _values(std::move(values))
{
    setObjectName(QStringLiteral("community-comment:") + _values.comment.id);
    const CommunityComment& comment = _values.comment;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(_values.isReply ? 40 : 0, 6, 0, 6);
    row->setSpacing(10);
    const QString name = comment.authorDisplayName.value_or(QString());
    auto* avatar = new PersonAvatar(
        {name.isEmpty() ? QStringLiteral("A") : name, comment.userId, {}, PersonAvatarSize::md, _values.isReply ? 24 : 28, {}},
        this);
    row->addWidget(avatar, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    auto* person = new ThemedLabel(
        comment.authorDisplayName.value_or(QStringLiteral("Anonymous")),
        [] { return AppleTypography::role(600, 12).toFont(); }, [] { return currentTokens().colors.label; }, this);
    person->setTextFormat(Qt::PlainText);
    person->setObjectName(QStringLiteral("community-comment-name"));
    _name = person;
    head->addWidget(person);
    auto* age = new ThemedLabel(
        communityTimeAgo(comment.createdAt, _values.now), [] { return AppleTypography::role(400, 10).toFont(); }, [] { return currentTokens().ink(50); },
        this);
    age->setTextFormat(Qt::PlainText);
    head->addWidget(age);
    head->addStretch(1);
    column->addLayout(head);
    auto* body = new ThemedLabel(
        comment.body, [] { return AppleTypography::role(400, 13).withLineHeight(1.4).toFont(); },
        [] {
            QColor c = currentTokens().colors.label;
            c.setAlphaF(c.alphaF() * 0.8);
            return c;
        },
        this);
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->setObjectName(QStringLiteral("community-comment-body"));
    _body = body;
    column->addWidget(body);
    if (previews) {
        QPointer<CommunityCommentTile> self(this);
        auto* cards = new InternalLinkCards(previews, [self](const InternalLinkTarget& target) {
            if (!self)
                return;
            if (const std::optional<QString> route = internalLinkRoute(target)) {
                if (RouterView* router = routerViewAbove(self))
                    router->push(*route);
            }
        });
        cards->setText(comment.body);
        column->addWidget(cards);
    }
    if (!comment.isDeleted && (_values.canReply || _values.isOwn)) {
        _actions = new CommentActions(_values.canReply, _values.isOwn, this);
        connect(_actions, &CommentActions::replyRequested, this, [this] { Q_EMIT replyRequested(_values.comment.id); });
        connect(_actions, &CommentActions::deleteRequested, this,
                [this] { Q_EMIT deleteRequested(_values.comment.id); });
        auto* actionsRow = new QHBoxLayout;
        actionsRow->addWidget(_actions);
        actionsRow->addStretch(1);
        column->addLayout(actionsRow);
    }
    row->addLayout(column, 1);
    if (comment.isDeleted) {
        auto* dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.5);
        setGraphicsEffect(dim);
    }
}

QString CommunityCommentTile::bodyText() const
{
    return static_cast<ThemedLabel*>(_body)->text();
}

QString CommunityCommentTile::nameText() const
{
    return static_cast<ThemedLabel*>(_name)->text();
}

void CommunityCommentTile::paintEvent(QPaintEvent*) {}

} // namespace tolvik
