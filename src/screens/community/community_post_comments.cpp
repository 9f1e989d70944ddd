#include "screens/community/community_post_comments.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/link_previews/link_previews_provider.h"
#include "providers/state/state_container.h"
#include "providers/community/community_actions.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/common/undo_snack_bar.h"
#include "widgets/community/community_comment_tile.h"
#include "widgets/community/community_glyphs.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

Q_LOGGING_CATEGORY(communityCommentsLog, "tolvik.community.comments")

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
    : QObject(parent), _postId(std::move(postId)), _deps(std::move(deps))
{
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
    QStringList keys{QString::fromLatin1(kHeadKey)};
    if (_loading)
        return keys;
    if (_comments.isEmpty()) {
        keys << QString::fromLatin1(kEmptyKey);
        return keys;
    }
    QHash<QString, QList<const CommunityComment*>> replies;
    for (const CommunityComment& comment : _comments) {
        if (comment.parentCommentId)
            replies[*comment.parentCommentId].append(&comment);
    }
    const QString prefix = QString::fromLatin1(kCommentPrefix);
    for (const CommunityComment& comment : _comments) {
        if (comment.parentCommentId)
            continue;
        keys << prefix + comment.id;
        // One level deep: a reply to a reply has no top-level parent and is not shown.
        for (const CommunityComment* reply : replies.value(comment.id))
            keys << prefix + reply->id;
    }
    if (_next)
        keys << QString::fromLatin1(kMoreKey);
    return keys;
}

QWidget* CommunityPostComments::makeRow(const QString& key, QWidget* parent)
{
    ++_rowsMade;
    if (key == QLatin1String(kHeadKey)) {
        auto* row = new QWidget(parent);
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(0, 12, 0, 4);
        auto* title = new ThemedLabel(
            heading(), [] { return AppleTypography::subheadStyle().withWeight(600).toFont(); },
            [] { return currentTokens().colors.label; }, row);
        title->setObjectName(QStringLiteral("community-comments-heading"));
        column->addWidget(title);
        if (_loading) {
            auto* spinner = new AppSpinner(AppSpinnerSize::md, row);
            spinner->setObjectName(QStringLiteral("community-comments-loading"));
            column->addWidget(spinner, 0, Qt::AlignHCenter);
        }
        return row;
    }
    if (key == QLatin1String(kEmptyKey)) {
        auto* line = new ThemedLabel(
            _loadFailed ? QStringLiteral("Couldn't load comments") : QStringLiteral("No comments yet"),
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
        more->setLoading(_loadingMore);
        more->setInteractionEnabled(!_loadingMore);
        connect(more, &AppButton::tapped, this, &CommunityPostComments::loadMore);
        row->addWidget(more);
        row->addStretch(1);
        return holder;
    }
    const QString id = key.mid(int(qstrlen(kCommentPrefix)));
    const CommunityComment* found = nullptr;
    for (const CommunityComment& comment : _comments) {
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

void CommunityPostComments::replace(const QList<CommunityComment>& next)
{
    // Only the comments that differ are made again.
    QHash<QString, const CommunityComment*> before;
    for (const CommunityComment& comment : _comments)
        before.insert(comment.id, &comment);
    QStringList changed;
    const QString prefix = QString::fromLatin1(kCommentPrefix);
    for (const CommunityComment& comment : next) {
        const CommunityComment* old = before.value(comment.id);
        if (old && !(*old == comment && old->authorDisplayName == comment.authorDisplayName &&
                     old->parentCommentId == comment.parentCommentId))
            changed << prefix + comment.id;
    }
    _comments = next;
    changed << QString::fromLatin1(kHeadKey) << QString::fromLatin1(kMoreKey) << QString::fromLatin1(kEmptyKey);
    Q_EMIT rowsChanged(changed);
}

void CommunityPostComments::put(const CommunityComment& comment)
{
    for (CommunityComment& listed : _comments) {
        if (listed.id == comment.id) {
            listed = comment;
            Q_EMIT rowsChanged({QString::fromLatin1(kCommentPrefix) + comment.id});
            return;
        }
    }
}

void CommunityPostComments::showFirstPage(const QList<CommunityComment>& comments, std::optional<QString> nextCursor)
{
    _loading = false;
    _loadFailed = false;
    _next = std::move(nextCursor);
    replace(comments);
}

void CommunityPostComments::load()
{
    spawn(runLoad(), "community: load comments");
}

QCoro::Task<void> CommunityPostComments::runLoad()
{
    const AliveGuard alive = _alive.guard();
    if (!_deps.service) {
        _loading = false;
        _loadFailed = _comments.isEmpty();
        replace(_comments);
        co_return;
    }
    std::optional<CommunityPage<CommunityComment>> page;
    try {
        page = co_await _deps.service->getComments(_postId, std::nullopt);
    } catch (...) {
        logCaughtFailure(communityCommentsLog(), "loading comments", QtInfoMsg);
    }
    if (!alive)
        co_return;
    _loading = false;
    if (page) {
        // A reload starts again from the first page and its cursor.
        _next = page->nextCursor;
        _loadFailed = false;
        replace(page->items);
    } else {
        _loadFailed = _comments.isEmpty();
        replace(_comments);
    }
}

void CommunityPostComments::loadMore()
{
    if (!_next || _loadingMore)
        return;
    spawn(runLoadMore(), "community: more comments");
}

QCoro::Task<void> CommunityPostComments::runLoadMore()
{
    const AliveGuard alive = _alive.guard();
    _loadingMore = true;
    Q_EMIT rowsChanged({QString::fromLatin1(kMoreKey)});
    QPointer<SnackBarHost> host(snacks());
    const QString cursor = *_next;
    std::optional<CommunityPage<CommunityComment>> page;
    try {
        if (_deps.service)
            page = co_await _deps.service->getComments(_postId, cursor);
    } catch (...) {
        logCaughtFailure(communityCommentsLog(), "loading more comments", QtInfoMsg);
    }
    if (!alive)
        co_return;
    _loadingMore = false;
    if (!page) {
        if (host)
            host->show({QStringLiteral("Couldn't load more comments"), {}, {}, kCommunityCommentFailMs});
        Q_EMIT rowsChanged({QString::fromLatin1(kMoreKey)});
        co_return;
    }
    QSet<QString> listed;
    for (const CommunityComment& comment : std::as_const(_comments))
        listed.insert(comment.id);
    QList<CommunityComment> next = _comments;
    for (const CommunityComment& comment : page->items) {
        if (!listed.contains(comment.id)) {
            listed.insert(comment.id);
            next.append(comment);
        }
    }
    _next = page->nextCursor;
    replace(next);
}

void CommunityPostComments::deleteComment(const QString& commentId)
{
    spawn(runDelete(commentId), "community: delete comment");
}

QCoro::Task<void> CommunityPostComments::runDelete(QString commentId)
{
    const AliveGuard alive = _alive.guard();
    QPointer<SnackBarHost> host(snacks());
    if (!_deps.service)
        co_return;
    std::optional<CommunityComment> trashed;
    std::optional<QString> refused;
    try {
        trashed = co_await _deps.service->trashComment(commentId);
    } catch (...) {
        refused = communityRefusalText(std::current_exception(), QStringLiteral("Couldn't delete the comment"));
    }
    if (refused) {
        if (host)
            host->show({*refused});
        co_return;
    }
    if (alive)
        put(*trashed);
    QPointer<CommunityPostComments> self(this);
    showUndoSnackBar(host, QStringLiteral("Comment deleted"),
                     [self, commentId]() -> QCoro::Task<std::optional<QString>> {
                         if (!self)
                             co_return std::nullopt;
                         co_return co_await self->restore(commentId);
                     });
}

QCoro::Task<std::optional<QString>> CommunityPostComments::restore(QString commentId)
{
    const AliveGuard alive = _alive.guard();
    try {
        const CommunityComment restored = co_await _deps.service->restoreComment(commentId);
        if (alive)
            put(restored);
        co_return std::nullopt;
    } catch (...) {
        co_return communityRefusalText(std::current_exception(), QStringLiteral("Couldn't restore the comment"));
    }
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
    if (text.isEmpty() || _sending)
        return;
    spawn(runSubmit(text), "community: send comment");
}

QCoro::Task<void> CommunityPostComments::runSubmit(QString text)
{
    const AliveGuard alive = _alive.guard();
    QPointer<SnackBarHost> host(snacks());
    _sending = true;
    showBox();
    std::optional<CommunityComment> added;
    std::optional<QString> refused;
    try {
        if (!_deps.service)
            throw std::runtime_error("signed out");
        added = co_await _deps.service->addComment(_postId, text, _replyTarget);
    } catch (...) {
        refused = communityRefusalText(std::current_exception(), QStringLiteral("Couldn't send the comment"));
    }
    if (!alive)
        co_return;
    _sending = false;
    if (refused) {
        if (host)
            host->show({*refused});
        showBox();
        co_return;
    }
    _input->setText(QString());
    _replyTarget.reset();
    bool listed = false;
    for (const CommunityComment& comment : std::as_const(_comments))
        listed = listed || comment.id == added->id;
    if (!listed) {
        QList<CommunityComment> next = _comments;
        next.append(*added);
        replace(next);
    }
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
    _send->setInteractionEnabled(!_sending);
}

} // namespace tolvik
