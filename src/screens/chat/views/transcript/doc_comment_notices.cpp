#include "screens/chat/views/transcript/doc_comment_notices.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/documents/doc_comment_watch.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tolvik {

DocCommentNotices::DocCommentNotices(StateContainer& state, const QString& roomId, const QString& parentRoomId,
                                     QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("doc_comment_notices"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    auto& watched = state.read(watchedDocCommentProvider(DocCommentRoomKey(roomId, parentRoomId)));
    listen(watched, this, [this](const std::optional<WatchedDocComment>& next) { rebuild(next); });
    rebuild(watched.state());
}

QStringList DocCommentNotices::noticesFor(const std::optional<WatchedDocComment>& watched)
{
    QStringList notices;
    if (!watched)
        return notices;
    if (watched->orphaned)
        notices.append(QStringLiteral("The commented text was edited away"));
    if (watched->thread.isResolved()) {
        const QString name = watched->thread.resolverName.trimmed();
        notices.append(name.isEmpty() ? QStringLiteral("Resolved") : QStringLiteral("Resolved by ") + name);
    }
    return notices;
}

void DocCommentNotices::rebuild(const std::optional<WatchedDocComment>& watched)
{
    const QStringList next = noticesFor(watched);
    setVisible(!next.isEmpty());
    if (next == _notices && _column->count() == next.size())
        return;
    _notices = next;
    while (QLayoutItem* item = _column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const AppTokens& tokens = currentTokens();
    QFont font = AppleTypography::role(500, 12).toFont();
    for (int i = 0; i < _notices.size(); ++i) {
        auto* label = new QLabel(_notices[i], this);
        label->setObjectName(QStringLiteral("doc_comment_notice"));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setContentsMargins(0, 6, 0, 6);
        label->setFont(font);
        QColor ink = tokens.color(ColorRole::TextSecondary);
        if (i == 0)
            ink.setAlphaF(ink.alphaF() * 0.8);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, ink);
        label->setPalette(palette);
        _column->addWidget(label);
    }
}

} // namespace tolvik
