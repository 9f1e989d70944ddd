#include "screens/community/community_post_comments.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/link_previews/link_previews_provider.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/common/undo_snack_bar.h"
#include "widgets/community/community_comment_tile.h"
#include "widgets/community/community_glyphs.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr qint64 kCommunityCommentFailMs = 4000;

// A rule on top, then the row of the comment box.
class CommunityCommentBoxFrame : public QWidget
{
public:
    explicit CommunityCommentBoxFrame(QWidget* parent = nullptr) : QWidget(parent) { repaintOnThemeChange(this); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const AppTokens& tokens = currentTokens();
        painter.fillRect(rect(), tokens.colors.systemBackground);
        painter.fillRect(QRect(0, 0, width(), 1), tokens.colors.separator);
    }
};


} // namespace

CommunityPostComments::CommunityPostComments(QString postId, Deps deps, QObject* parent)
    : QObject(parent), _postId(std::move(postId)), _deps(std::move(deps)),
      _holder(_deps.state ? makeCommunityComments(*_deps.state, _postId) : std::make_unique<CommunityComments>(_postId, nullptr)),
      _shown(_holder->state())
{
    connect(_holder.get(), &StateNotifierBase::changed, this, &CommunityPostComments::holderChanged);
}

CommunityPostComments::~CommunityPostComments()
{
    _alive.invalidate();
    if (_box)
        _box->deleteLater();
}

SnackBarHost* CommunityPostComments::snacks() const
{
    return _deps.context ? SnackBarHost::forWidget(_deps.context) : nullptr;
}

QString CommunityPostComments::heading() const
{
    return QStringLiteral("Comments (") + QString::number(_commentCount) + QStringLiteral(")");
}

void CommunityPostComments::setCommentCount(qint64 count)
{
    if (count == _commentCount)
        return;
    _commentCount = count;
    Q_EMIT rowsChanged({QString::fromLatin1(kHeadKey)});
}

QStringList CommunityPostComments::rowKeys() const
{
    const CommunityCommentsState& shown = _holder->state();
    QStringList keys{QString::fromLatin1(kHeadKey)};
    if (shown.loading)
        return keys;
    if (shown.comments.isEmpty()) {
        keys << QString::fromLatin1(kEmptyKey);
        return keys;
    }
    QHash<QString, QList<const CommunityComment*>> replies;
    for (const CommunityComment& comment : shown.comments) {
        if (comment.parentCommentId)
            replies[*comment.parentCommentId].append(&comment);
    }
    const QString prefix = QString::fromLatin1(kCommentPrefix);
    for (const CommunityComment& comment : shown.comments) {
        if (comment.parentCommentId)
            continue;
        keys << prefix + comment.id;
        // One level deep: a reply to a reply has no top-level parent and is not shown.
        for (const CommunityComment* reply : replies.value(comment.id))
            keys << prefix + reply->id;
    }
    if (shown.nextCursor)
        keys << QString::fromLatin1(kMoreKey);
    return keys;
}

QWidget* CommunityPostComments::makeRow(const QString& key, QWidget* parent)
{
    ++_rowsMade;
    const CommunityCommentsState& shown = _holder->state();
    if (key == QLatin1String(kHeadKey)) {
        auto* row = new QWidget(parent);
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(0, 12, 0, 4);
        auto* title = new ThemedLabel(
            heading(), [] { return AppleTypography::subheadStyle().withWeight(600).toFont(); },
            [] { return currentTokens().colors.label; }, row);
        title->setObjectName(QStringLiteral("community-comments-heading"));
        column->addWidget(title);
        if (shown.loading) {
            auto* spinner = new AppSpinner(AppSpinnerSize::md, row);
            spinner->setObjectName(QStringLiteral("community-comments-loading"));
            column->addWidget(spinner, 0, Qt::AlignHCenter);
        }
        return row;
    }
    if (key == QLatin1String(kEmptyKey)) {
        auto* line = new ThemedLabel(
            shown.loadFailed ? QStringLiteral("Couldn't load comments") : QStringLiteral("No comments yet"),
            [] { return AppleTypography::role(400, 12).toFont(); }, [] { return currentTokens().ink(50); }, parent);
        line->setObjectName(QStringLiteral("community-comments-empty"));
        line->setContentsMargins(0, 4, 0, 8);
        return line;
    }
    if (key == QLatin1String(kMoreKey)) {
        auto* holder = new QWidget(parent);
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 4, 0, 8);
        auto* more = new AppButton(QStringLiteral("Load more comments"), holder);
        more->setObjectName(QStringLiteral("community-comments-more"));
        more->setVariant(AppButtonVariant::link);
        more->setLoading(shown.loadingMore);
        more->setInteractionEnabled(!shown.loadingMore);
        connect(more, &AppButton::tapped, this, &CommunityPostComments::loadMore);
        row->addWidget(more);
        row->addStretch(1);
        return holder;
    }
    const QString id = key.mid(int(qstrlen(kCommentPrefix)));
    const CommunityComment* found = nullptr;
    for (const CommunityComment& comment : shown.comments) {
        if (comment.id == id) {
            found = &comment;
            break;
        }
    }
    if (!found)
        return new QWidget(parent);
    CommunityCommentTile::Values values;
    values.comment = *found;
    values.isReply = found->parentCommentId.has_value();
    values.isOwn = _deps.ownUserId && found->userId == *_deps.ownUserId;
    values.canReply = !values.isReply;
    if (_deps.now)
        values.now = _deps.now();
    InternalLinkPreviews* previews = _deps.state ? _deps.state->read(linkPreviewsProvider).previews() : nullptr;
    auto* tile = new CommunityCommentTile(values, previews, parent);
    connect(tile, &CommunityCommentTile::replyRequested, this,
            [this](const QString& commentId) { setReplyTarget(commentId); });
    connect(tile, &CommunityCommentTile::deleteRequested, this, &CommunityPostComments::deleteComment);
    return tile;
}

void CommunityPostComments::holderChanged()
{
    const CommunityCommentsState& now = _holder->state();
    const CommunityCommentsState before = std::exchange(_shown, now);
    if (before.sending != now.sending)
        showBox();
    const QString prefix = QString::fromLatin1(kCommentPrefix);
    const auto differs = [](const CommunityComment& a, const CommunityComment& b) {
        return !(a == b && a.authorDisplayName == b.authorDisplayName && a.parentCommentId == b.parentCommentId);
    };
    QStringList changed;
    const bool sameRows = before.loading == now.loading && before.loadFailed == now.loadFailed
                          && before.nextCursor == now.nextCursor && before.comments.size() == now.comments.size()
                          && std::equal(before.comments.begin(), before.comments.end(), now.comments.begin(),
                                        [](const CommunityComment& a, const CommunityComment& b) { return a.id == b.id; });
    if (sameRows) {
        // A comment changed in place (deleted, restored): only its row is made again.
        for (qsizetype i = 0; i < now.comments.size(); ++i) {
            if (differs(before.comments[i], now.comments[i]))
                changed << prefix + now.comments[i].id;
        }
        if (before.loadingMore != now.loadingMore)
            changed << QString::fromLatin1(kMoreKey);
    } else {
        // Only the comments that differ are made again, and the heading, foot and empty line.
        QHash<QString, const CommunityComment*> old;
        for (const CommunityComment& comment : before.comments)
            old.insert(comment.id, &comment);
        for (const CommunityComment& comment : now.comments) {
            if (const CommunityComment* was = old.value(comment.id); was && differs(*was, comment))
                changed << prefix + comment.id;
        }
        changed << QString::fromLatin1(kHeadKey) << QString::fromLatin1(kMoreKey) << QString::fromLatin1(kEmptyKey);
    }
    if (!changed.isEmpty())
        Q_EMIT rowsChanged(changed);
}

void CommunityPostComments::showFirstPage(const QList<CommunityComment>& comments, std::optional<QString> nextCursor)
{
    _holder->showFirstPage(comments, std::move(nextCursor));
}

void CommunityPostComments::load()
{
    spawn(_holder->load(), "community: load comments");
}

void CommunityPostComments::loadMore()
{
    if (!_holder->state().nextCursor || _holder->state().loadingMore)
        return;
    spawn(runLoadMore(), "community: more comments");
}

QCoro::Task<void> CommunityPostComments::runLoadMore()
{
    QPointer<SnackBarHost> host(snacks());
    const bool loaded = co_await _holder->loadMore();
    if (!loaded && host)
        host->show({QStringLiteral("Couldn't load more comments"), {}, {}, kCommunityCommentFailMs});
}

void CommunityPostComments::deleteComment(const QString& commentId)
{
    spawn(runDelete(commentId), "community: delete comment");
}

QCoro::Task<void> CommunityPostComments::runDelete(QString commentId)
{
    QPointer<SnackBarHost> host(snacks());
    QPointer<CommunityPostComments> self(this);
    const std::optional<QString> refused = co_await _holder->trash(commentId);
    if (refused) {
        if (host)
            host->show({*refused});
        co_return;
    }
    showUndoSnackBar(host, QStringLiteral("Comment deleted"),
                     [self, commentId]() -> QCoro::Task<std::optional<QString>> {
                         if (!self)
                             co_return std::nullopt;
                         co_return co_await self->_holder->restore(commentId);
                     });
}

void CommunityPostComments::setReplyTarget(std::optional<QString> commentId)
{
    _replyTarget = std::move(commentId);
    showBox();
    if (_replyTarget && _input && _input->editor())
        _input->editor()->setFocus();
}

void CommunityPostComments::submit()
{
    if (!_input)
        return;
    const QString text = _input->text().trimmed();
    if (text.isEmpty() || _holder->state().sending)
        return;
    spawn(runSubmit(text), "community: send comment");
}

QCoro::Task<void> CommunityPostComments::runSubmit(QString text)
{
    const AliveGuard alive = _alive.guard();
    QPointer<SnackBarHost> host(snacks());
    const std::optional<QString> refused = co_await _holder->add(std::move(text), _replyTarget);
    if (!alive)
        co_return;
    if (refused) {
        if (host)
            host->show({*refused});
        showBox();
        co_return;
    }
    _input->setText(QString());
    _replyTarget.reset();
    showBox();
}

QWidget* CommunityPostComments::box()
{
    if (_box)
        return _box;
    auto* frame = new CommunityCommentBoxFrame;
    frame->setObjectName(QStringLiteral("community-comment-box"));
    auto* outer = new QHBoxLayout(frame);
    outer->setContentsMargins(16, 8, 16, 8);
    outer->addStretch(1);
    auto* inner = new QWidget(frame);
    inner->setMaximumWidth(680);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    _input = new AppInput(AppInputVariant::standard, 1, inner);
    _input->setObjectName(QStringLiteral("community-comment-input"));
    connect(_input, &AppInput::submitted, this, [this] { submit(); });
    _cancelReply = new AppIconButton(communityglyphs::kClose, QStringLiteral("Cancel reply"));
    _cancelReply->setObjectName(QStringLiteral("community-cancel-reply"));
    connect(_cancelReply, &AppIconButton::tapped, this, [this] { setReplyTarget(std::nullopt); });
    _input->setTrailing(_cancelReply);
    row->addWidget(_input, 1);
    _send = new AppIconButton(communityglyphs::kSend, QStringLiteral("Send comment"), inner);
    _send->setObjectName(QStringLiteral("community-comment-send"));
    connect(_send, &AppIconButton::tapped, this, &CommunityPostComments::submit);
    row->addWidget(_send);
    outer->addWidget(inner, 100);
    outer->addStretch(1);
    _box = frame;
    showBox();
    return frame;
}

void CommunityPostComments::showBox()
{
    if (!_input)
        return;
    _input->setHintText(_replyTarget ? QStringLiteral("Reply...") : QStringLiteral("Add a comment..."));
    _cancelReply->setVisible(_replyTarget.has_value());
    _send->setInteractionEnabled(!_holder->state().sending);
}

} // namespace tolvik
