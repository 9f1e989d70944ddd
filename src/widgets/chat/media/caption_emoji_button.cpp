#include "widgets/chat/media/caption_emoji_button.h"

#include "models/chat/media/media_preview_rules.h"
#include "utils/async/spawn.h"
#include "widgets/chat/actions/native_emoji_sheet.h"

#include <QColor>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <algorithm>

namespace tolvik {

namespace {

constexpr char32_t kCaptionEmojiGlyph = 0xE164; // face-slightly-smiling

} // namespace

void insertCaptionEmoji(QPlainTextEdit* editor, const QString& emoji)
{
    if (!editor || emoji.isEmpty())
        return;
    const QTextCursor cursor = editor->textCursor();
    const CaptionEdit edit
        = insertCaptionEmoji(editor->toPlainText(), cursor.selectionStart(), cursor.selectionEnd(), emoji);
    editor->setPlainText(edit.text);
    QTextCursor next = editor->textCursor();
    next.setPosition(int(std::min<qsizetype>(edit.caret, edit.text.size())));
    editor->setTextCursor(next);
}

CaptionEmojiButton::CaptionEmojiButton(QPlainTextEdit* editor, QWidget* focusTarget, QWidget* parent)
    : AppIconButton(kCaptionEmojiGlyph, QStringLiteral("Emoji"), parent), _editor(editor), _focusTarget(focusTarget)
{
    setObjectName(QStringLiteral("caption-emoji-button"));
    setAccessibleName(QStringLiteral("Emoji"));
    setBoxSize(32);
    setIconSize(20);
    // It sits on the caption's dark pill whatever the theme.
    setIdleColor(QColor(255, 255, 255, 200));
    setHoverColor(QColor(Qt::white));
    connect(this, &AppInteraction::tapped, this, [this] { spawn(openPicker(), "pick a caption emoji"); });
}

CaptionEmojiButton::~CaptionEmojiButton()
{
    _alive.invalidate();
}

QCoro::Task<void> CaptionEmojiButton::openPicker()
{
    if (_picking)
        co_return;
    _picking = true;
    const AliveGuard alive = _alive.guard();
    const Chooser choose = _chooser ? _chooser : Chooser([](QWidget* context) {
        return NativeEmojiSheet::show(context, kSheetHeight);
    });
    const std::optional<QString> chosen = co_await choose(this);
    if (!alive)
        co_return;
    _picking = false;
    if (chosen && !chosen->isEmpty() && _editor) {
        insertCaptionEmoji(_editor.data(), *chosen);
        if (_editor)
            Q_EMIT captionChanged(_editor->toPlainText());
        if (!alive)
            co_return;
    }
    if (_focusTarget && _focusTarget->isVisible())
        _focusTarget->setFocus(Qt::OtherFocusReason);
}

} // namespace tolvik
