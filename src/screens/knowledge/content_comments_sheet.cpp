#include "screens/knowledge/content_comments_sheet.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/knowledge/content_comments_notifier.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/knowledge/knowledge_glyphs.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/panels/sheet_messenger.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/people/person_avatar.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_separator.h"
#include "widgets/ui/controls/row_action_buttons.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr int kReplyIndent = 56;
constexpr int kCommentIndent = 16;
constexpr int kLoadMoreWithin = 200;
const QString kMoreKey = QStringLiteral("comments:more");

QLabel* sheetText(const QString& text, int size, bool strong, bool muted)
{
    auto* label = new ThemedLabel(
        text,
        [size, strong] {
            return AppleTypography::role(strong ? AppleTypography::semibold() : AppleTypography::regular(), size).toFont();
        },
        [muted] { return muted ? currentTokens().colors.secondaryLabel : currentTokens().colors.label; });
    label->setWordWrap(true);
    return label;
}

QCoro::Task<void> submitComment(QPointer<ContentCommentsSheet> sheet, ContentCommentsNotifier& comments,
                                QString contentType, QString text, std::optional<QString> parentId)
{
    QCoro::Task<std::optional<QString>> adding = comments.addComment(contentType, text, parentId);
    const std::optional<QString> refused = co_await std::move(adding);
    if (!refused || !sheet)
        co_return;
    // The text comes back for another try; the reply target stays cleared.
    sheet->input()->setText(text);
    Q_EMIT sheet->messageShown(*refused);
}

QCoro::Task<void> deleteAfterConfirming(QPointer<ContentCommentsSheet> sheet, ContentCommentsNotifier& comments,
                                        QString commentId)
{
    ConfirmAdaptiveOptions options;
    options.destructive = true;
    QCoro::Task<bool> asking = confirmAdaptive(sheet, QStringLiteral("Delete comment?"),
                                               QStringLiteral("The comment and its replies are deleted for everyone."),
                                               QStringLiteral("Delete"), options);
    const bool confirmed = co_await std::move(asking);
    if (!confirmed || !sheet)
        co_return;
    QCoro::Task<std::optional<QString>> deleting = comments.deleteComment(commentId);
    const std::optional<QString> refused = co_await std::move(deleting);
    if (refused && sheet)
        Q_EMIT sheet->messageShown(*refused);
}

const ContentComment* findComment(const ContentCommentsState& state, const QString& id)
{
    for (const ContentComment& comment : state.comments)
        if (comment.id == id)
            return &comment;
    return nullptr;
}

} // namespace

// A comment row is made anew on each bind: rows are few per screen and a comment's row holds
// no state of its own worth keeping.
class ContentCommentsSheet::Rows final : public KeyedListDelegate
{
public:
    explicit Rows(ContentCommentsSheet& sheet) : _sheet(sheet) {}

    QString rowKind(const QString& key) const override { return key == kMoreKey ? kMoreKey : QStringLiteral("comment"); }

    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        auto* row = new QWidget(parent);
        auto* line = new QHBoxLayout(row);
        if (kind == kMoreKey) {
            line->setContentsMargins(0, 8, 0, 8);
            line->addStretch(1);
            line->addWidget(new AppSpinner(AppSpinnerSize::sm, row));
            line->addStretch(1);
        }
        return row;
    }

    void bindRow(QWidget* row, const QString& key) override
    {
        if (key == kMoreKey)
            return;
        const ContentComment* found = findComment(_sheet._comments.state(), key);
        if (!found)
            return;
        const ContentComment comment = *found;
        auto* line = static_cast<QHBoxLayout*>(row->layout());
        while (QLayoutItem* item = line->takeAt(0)) {
            if (QLayout* inner = item->layout()) {
                while (QLayoutItem* child = inner->takeAt(0)) {
                    delete child->widget();
                    delete child;
                }
            }
            delete item->widget();
            delete item;
        }
        const bool reply = comment.parentCommentId.has_value();
        row->setProperty("indent", reply ? kReplyIndent : kCommentIndent);
        line->setContentsMargins(reply ? kReplyIndent : kCommentIndent, 8, 16, 8);
        line->setSpacing(10);
        const QString name = comment.authorDisplayName.value_or(QString());
        line->addWidget(new PersonAvatar({.name = name.isEmpty() ? QStringLiteral("U") : name,
                                          .id = comment.userId,
                                          .avatarUrl = comment.authorAvatarUrl.value_or(QString()),
                                          .size = PersonAvatarSize::md}),
                        0, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        auto* heading = new QHBoxLayout;
        heading->setSpacing(6);
        heading->addWidget(sheetText(name.isEmpty() ? QStringLiteral("User") : name, 13, true, false));
        heading->addWidget(sheetText(comment.timeAgo(_sheet._clock.now()), 12, false, true));
        heading->addStretch(1);
        column->addLayout(heading);
        column->addWidget(sheetText(comment.body, 13, false, false));
        const bool mine = _sheet._me && *_sheet._me == comment.userId;
        auto* actions = new CommentActions(true, mine);
        actions->setObjectName(QStringLiteral("commentActions"));
        ContentCommentsSheet* sheet = &_sheet;
        connect(actions, &CommentActions::replyRequested, sheet, [sheet, comment] { sheet->setReply(comment); });
        connect(actions, &CommentActions::deleteRequested, sheet, [sheet, id = comment.id] { sheet->deleteComment(id); });
        column->addWidget(actions, 0, Qt::AlignLeft);
        line->addLayout(column, 1);
    }

    int estimateHeight(const QString& key, int) const override { return key == kMoreKey ? 40 : 84; }

private:
    ContentCommentsSheet& _sheet;
};

ContentCommentsSheet::ContentCommentsSheet(ContentCommentsNotifier& comments, QString contentType,
                                           std::optional<QString> signedInUserId, Clock& clock, QWidget* parent)
    : QWidget(parent), _comments(comments), _contentType(std::move(contentType)), _me(std::move(signedInUserId)),
      _clock(clock)
{
    setObjectName(QStringLiteral("contentCommentsSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 12);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 4, 16, 10);
    header->setSpacing(8);
    header->addWidget(sheetText(QStringLiteral("Comments"), 17, true, false));
    _count = sheetText(QString(), 15, false, true);
    _count->setWordWrap(false);
    header->addWidget(_count);
    header->addStretch(1);
    column->addLayout(header);
    column->addWidget(new AppSeparator(Qt::Horizontal, std::nullopt, this));

    _body = new QStackedWidget(this);
    auto* spinning = new QWidget(_body);
    auto* spinLine = new QHBoxLayout(spinning);
    spinLine->addStretch(1);
    spinLine->addWidget(new AppSpinner(AppSpinnerSize::md, spinning));
    spinLine->addStretch(1);
    _body->addWidget(spinning);
    auto* empty = new AppEmptyState(QStringLiteral("No comments yet"), AppEmptyStateVariant::compact, _body);
    empty->setIcon(knowledge_glyphs::kComment);
    empty->setMessage(QStringLiteral("Be the first to comment!"));
    _body->addWidget(empty);
    _list = new KeyedList(_body);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setDelegate(std::make_unique<Rows>(*this));
    _body->addWidget(_list);
    column->addWidget(_body, 1);

    _replyBanner = new QWidget(this);
    auto* bannerLine = new QHBoxLayout(_replyBanner);
    bannerLine->setContentsMargins(16, 6, 12, 6);
    _replyText = sheetText(QString(), 12, false, true);
    bannerLine->addWidget(_replyText, 1);
    auto* cancel = new AppIconButton(knowledge_glyphs::kCross, QStringLiteral("Cancel reply"), _replyBanner);
    connect(cancel, &AppInteraction::tapped, this, &ContentCommentsSheet::cancelReply);
    bannerLine->addWidget(cancel);
    column->addWidget(_replyBanner);

    auto* inputLine = new QHBoxLayout;
    inputLine->setContentsMargins(16, 8, 12, 0);
    inputLine->setSpacing(8);
    _input = new AppInput(AppInputVariant::standard, 1, this);
    inputLine->addWidget(_input, 1);
    auto* send = new AppIconButton(knowledge_glyphs::kSend, QStringLiteral("Send"), this);
    send->setObjectName(QStringLiteral("commentSend"));
    connect(send, &AppInteraction::tapped, this, &ContentCommentsSheet::submit);
    connect(_input, &AppInput::submitted, this, &ContentCommentsSheet::submit);
    inputLine->addWidget(send);
    column->addLayout(inputLine);

    connect(this, &ContentCommentsSheet::messageShown, this, &ContentCommentsSheet::showMessage);
    connect(_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (_list->verticalScrollBar()->maximum() - value <= kLoadMoreWithin)
            spawn(_comments.loadMore(), "paging knowledge comments");
    });
    listen(comments, this, [this](const ContentCommentsState&) { showState(); });
    showState();
    showReply();
    // Each opening reads the first page again, after the sheet is first drawn.
    QTimer::singleShot(0, this, [this] { spawn(_comments.load(), "loading knowledge comments"); });
}

ContentCommentsSheet::~ContentCommentsSheet() = default;

PanelRoute* ContentCommentsSheet::present(QWidget* context, ContentCommentsNotifier& comments, QString contentType,
                                std::optional<QString> signedInUserId, Clock& clock)
{
    return openAdaptivePanel(context, [&comments, contentType, signedInUserId, &clock, context](PanelRoute&) -> QWidget* {
        auto* sheet = new ContentCommentsSheet(comments, contentType, signedInUserId, clock);
        auto* messenger = new SheetMessenger(sheet);
        const int windowHeight = context->window()->height();
        messenger->setMinimumSize(420, int(windowHeight * 0.6));
        return messenger;
    });
}

void ContentCommentsSheet::paintEvent(QPaintEvent*)
{
    // Its own surface: the route places it bare, as a sheet or as a dialog over the scrim.
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), tokens.radii.large, tokens.radii.large);
    painter.fillPath(panel, tokens.colors.modalBackground);
}

QString ContentCommentsSheet::headerCountText() const { return _count->text(); }

ContentCommentsSheet::Body ContentCommentsSheet::body() const
{
    switch (_body->currentIndex()) {
    case 0: return Body::loading;
    case 1: return Body::empty;
    default: return Body::list;
    }
}

void ContentCommentsSheet::showState()
{
    const ContentCommentsState& state = _comments.state();
    _count->setText(QString::number(state.comments.size()));
    _body->setCurrentIndex(state.isLoading ? 0 : state.comments.isEmpty() ? 1 : 2);
    QStringList keys;
    keys.reserve(state.comments.size() + 1);
    for (const ContentComment& comment : state.comments)
        keys.append(comment.id);
    if (state.isLoadingMore)
        keys.append(kMoreKey);
    _list->setKeys(keys);
}

void ContentCommentsSheet::setReply(const ContentComment& comment)
{
    _replyToId = comment.id;
    _replyToName = comment.authorDisplayName.value_or(QString());
    if (_replyToName->isEmpty())
        _replyToName = QStringLiteral("User");
    _input->setText(QString());
    showReply();
    _input->editor()->setFocus();
}

void ContentCommentsSheet::cancelReply()
{
    _replyToId.reset();
    _replyToName.reset();
    showReply();
}

void ContentCommentsSheet::showReply()
{
    _replyBanner->setVisible(_replyToId.has_value());
    if (_replyToName) {
        _replyText->setText(QStringLiteral("Replying to ") + *_replyToName);
        _input->setHintText(QStringLiteral("Reply to ") + *_replyToName + QStringLiteral("..."));
    } else {
        _input->setHintText(QStringLiteral("Add a comment..."));
    }
}

void ContentCommentsSheet::submit()
{
    const QString text = _input->text().trimmed();
    if (text.isEmpty())
        return;
    const std::optional<QString> parent = _replyToId;
    _input->setText(QString());
    cancelReply();
    spawn(submitComment(this, _comments, _contentType, text, parent), "posting a knowledge comment");
}

void ContentCommentsSheet::deleteComment(const QString& commentId)
{
    spawn(deleteAfterConfirming(this, _comments, commentId), "deleting a knowledge comment");
}

void ContentCommentsSheet::showMessage(const QString& text)
{
    if (SnackBarHost* snacks = SnackBarHost::forWidget(this))
        snacks->show({.text = text});
}

} // namespace tolvik
