#pragma once

#include "utils/async/alive_token.h"
#include "widgets/ui/controls/app_button.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QPlainTextEdit;

namespace tolvik {

// Puts the emoji over the editor's selection (at the end when it has none
// that is valid) and leaves the caret, collapsed, right after it.
void insertCaptionEmoji(QPlainTextEdit* editor, const QString& emoji);

// The smiley at the end of a media caption: it opens the emoji chooser as a
// 320-point bottom sheet, puts the choice into the caption, tells
// `captionChanged` the caption's whole text and, once the sheet has gone
// (chosen or dismissed), gives the keyboard focus to `focusTarget`.
class CaptionEmojiButton : public AppIconButton
{
    Q_OBJECT

public:
    static constexpr int kSheetHeight = 320;
    using Chooser = std::function<QCoro::Task<std::optional<QString>>(QWidget* context)>;

    explicit CaptionEmojiButton(QPlainTextEdit* editor, QWidget* focusTarget = nullptr, QWidget* parent = nullptr);
    ~CaptionEmojiButton() override;

    // Tests choose without the sheet; unset: the app's emoji sheet.
    void setChooser(Chooser chooser) { _chooser = std::move(chooser); }
    bool isPicking() const { return _picking; }
    [[nodiscard]] QCoro::Task<void> openPicker();

Q_SIGNALS:
    void captionChanged(const QString& text);

private:
    QPointer<QPlainTextEdit> _editor;
    QPointer<QWidget> _focusTarget;
    Chooser _chooser;
    bool _picking = false;
    AliveToken _alive;
};

} // namespace tolvik
