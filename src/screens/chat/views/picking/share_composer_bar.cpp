#include "screens/chat/views/picking/share_composer_bar.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/ui/text/text_controller.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

constexpr int kShareBarWideFrom = 768;
constexpr int kShareBarMaxLines = 4;

// The rounded shell the field and the key sit in.
class ShareComposerShell final : public QWidget
{
public:
    explicit ShareComposerShell(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("share-composer-shell")); }

    void setFocusedLook(bool focused)
    {
        if (focused == _focused)
            return;
        _focused = focused;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const ComposerShellDecoration look = composerShellDecoration(currentTokens(), _focused);
        p.setPen(QPen(look.border, 1));
        p.setBrush(look.fill);
        const double radius = std::min(look.radius, height() / 2.0);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }

private:
    bool _focused = false;
};

} // namespace

ShareComposerBar::ShareComposerBar(Inputs inputs, QWidget* parent)
    : QWidget(parent), _shell(new ShareComposerShell(this)), _field(new QPlainTextEdit), _send(new ChatSendButton)
{
    setObjectName(QStringLiteral("share-composer-bar"));
    _field->setObjectName(QStringLiteral("share-composer-field"));
    _field->setFrameShape(QFrame::NoFrame);
    _field->setTabChangesFocus(true);
    _field->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _field->viewport()->setAutoFillBackground(false);
    // The shell draws the fill and the border; the field is only text.
    _field->setStyleSheet(QStringLiteral("QPlainTextEdit#share-composer-field { background: transparent; border: none; "
                                         "padding: 0px 6px; margin: 0px; }"));
    _field->installEventFilter(this);
    _send->setObjectName(QStringLiteral("share-composer-send"));

    auto* shellRow = new QHBoxLayout(_shell);
    shellRow->addWidget(_field, 1);
    shellRow->addWidget(_send, 0, Qt::AlignBottom);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(_shell, 1);

    connect(_field, &QPlainTextEdit::textChanged, this, [this] {
        fitField();
        if (_syncing || !_watched)
            return;
        _syncing = true;
        _watched->setText(_field->toPlainText());
        _syncing = false;
    });
    setInputs(std::move(inputs));
}

void ShareComposerBar::setInputs(Inputs inputs)
{
    QWidget* oldThumbnail = _inputs.thumbnail;
    _inputs = std::move(inputs);
    auto* row = static_cast<QHBoxLayout*>(layout());
    if (oldThumbnail && oldThumbnail != _inputs.thumbnail)
        oldThumbnail->deleteLater();
    if (_inputs.thumbnail && oldThumbnail != _inputs.thumbnail)
        row->insertWidget(0, _inputs.thumbnail, 0, Qt::AlignBottom);
    if (_watched != _inputs.controller) {
        if (_watched)
            disconnect(_watched, nullptr, this, nullptr);
        _watched = _inputs.controller;
        if (_watched)
            connect(_watched, &TextController::textChanged, this, [this] { takeControllerText(); });
    }
    takeControllerText();
    apply();
}

void ShareComposerBar::takeControllerText()
{
    if (_syncing || !_watched || _field->toPlainText() == _watched->text())
        return;
    _syncing = true;
    _field->setPlainText(_watched->text());
    _syncing = false;
}

bool ShareComposerBar::usesSheet() const
{
    const QWidget* host = window();
    return (host ? host->width() : width()) < kShareBarWideFrom;
}

void ShareComposerBar::apply()
{
    const TextStyle hint = AppleTypography::subheadStyle();
    _field->setFont(hint.toFont());
    QPalette palette = _field->palette();
    palette.setColor(QPalette::PlaceholderText, currentTokens().ink(InkStep::ink40));
    palette.setColor(QPalette::Text, currentTokens().color(ColorRole::TextPrimary));
    // The shell draws the fill; the field is only text.
    palette.setColor(QPalette::Base, Qt::transparent);
    _field->setPalette(palette);
    _field->setPlaceholderText(_inputs.hintText);
    _field->setReadOnly(!_inputs.enabled);
    _field->setEnabled(_inputs.enabled);

    const bool sends = _inputs.canSend && !_inputs.sending && _inputs.onSend;
    std::function<void()> onSend = _inputs.onSend;
    _send->setAction(sends ? std::function<void()>([onSend] { onSend(); }) : std::function<void()>());
    _send->setLabel(_inputs.sending ? QStringLiteral("Sending...") : QStringLiteral("Send"));
    _send->setBusy(_inputs.sending);

    const int spacing = shellSpacing();
    _shell->layout()->setContentsMargins(spacing, spacing, spacing, spacing);
    _shell->layout()->setSpacing(spacing);
    fitField();
}

void ShareComposerBar::fitField()
{
    const QFontMetrics metrics(_field->font());
    const QMargins margins = _field->contentsMargins();
    const double documentMargin = _field->document()->documentMargin() * 2 + margins.top() + margins.bottom();
    const int line = metrics.lineSpacing();
    const int held = static_cast<int>(_field->document()->size().height());
    const int lines = std::clamp(held, 1, kShareBarMaxLines);
    const int wanted = static_cast<int>(std::ceil(lines * line + documentMargin)) + 2;
    const int least = static_cast<int>(std::ceil(line + documentMargin)) + 2;
    const int height = std::clamp(wanted, least, std::max(least, maxFieldHeight()));
    _field->setFixedHeight(height);
    // Beyond four lines (or the height limit) the field scrolls.
    const bool overflows = held > kShareBarMaxLines || wanted > height;
    _field->setVerticalScrollBarPolicy(overflows ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

bool ShareComposerBar::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Resize:
    case QEvent::ParentChange:
        apply();
        break;
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
        update();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool ShareComposerBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        static_cast<ShareComposerShell*>(_shell)->setFocusedLook(event->type() == QEvent::FocusIn);
    return QWidget::eventFilter(watched, event);
}

} // namespace tolvik
