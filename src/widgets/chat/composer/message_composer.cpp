#include "widgets/chat/composer/message_composer.h"

#include "core/theme/theme_controller.h"
#include "widgets/common/snack_bar.h"
#include "utils/async/spawn.h"
#include "widgets/chat/composer/composer_attachment_actions.h"
#include "widgets/chat/composer/composer_attachment_chips.h"
#include "widgets/chat/composer/composer_attachment_dialogs.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/chat/composer/composer_link_preview.h"
#include "widgets/chat/composer/composer_stop_button.h"
#include "widgets/chat/composer/link_edit_dialog.h"
#include "widgets/chat/composer/recording_bar.h"
#include "widgets/chat/composer/share_on_send_rows.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_shape_fill.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/atom_text_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFocusEvent>
#include <QImage>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace tolvik {

namespace {

constexpr char32_t kMessageInputAttachGlyph = 0xE12D;   // paperclip
constexpr char32_t kMessageInputEmojiGlyph = 0xE302;    // sticker
constexpr char32_t kMessageInputCameraGlyph = 0xE064;   // camera
constexpr char32_t kMessageInputDictateGlyph = 0xE118;  // mic
constexpr char32_t kMessageInputReadOnlyGlyph = 0xE10B; // lock

QPixmap messageInputGlyphPixmap(char32_t glyph, int size, const QColor& color, double ratio)
{
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paintAppGlyph(painter, QRectF(0, 0, size, size), glyph, size, color);
    return pixmap;
}

QString messageInputCss(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// The HD pill: filled with the primary colour when on, a muted outline when off.
QString messageInputHdChipStyle(bool on)
{
    const AppTokens& t = currentTokens();
    const QColor fill = on ? t.color(ColorRole::Accent) : QColor(Qt::transparent);
    const QColor border = on ? t.color(ColorRole::Accent) : t.ink(25);
    const QColor text = on ? t.color(ColorRole::OnAccent) : t.ink(50);
    return QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 11px;"
                          " padding: 3px 10px; min-height: 16px; max-height: 16px; font-weight: 600; }")
        .arg(messageInputCss(fill), messageInputCss(text), messageInputCss(border));
}

bool messageInputIsLinkChord(const QKeyEvent& key)
{
    // Ctrl is Command on Linux; Meta+K stays with the field.
    return key.key() == Qt::Key_K && (key.modifiers() & Qt::ControlModifier) && !(key.modifiers() & Qt::MetaModifier);
}

} // namespace

MessageComposer::MessageComposer(ChatMediaServices media, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("messageInput"));
    // Snack bars stand above the composer, never over what is being typed.
    setProperty(kSnackBarKeepsClear, true);
    const AppTokens& tokens = currentTokens();

    _noticeRow = new ComposerNotice(this);

    _readOnlyBox = new QWidget(this);
    _readOnlyBox->setObjectName(QStringLiteral("composerReadOnlyBox"));
    auto* readOnlyIcon = new QLabel(_readOnlyBox);
    readOnlyIcon->setObjectName(QStringLiteral("composerReadOnlyIcon"));
    readOnlyIcon->setFixedSize(16, 16);
    readOnlyIcon->setPixmap(messageInputGlyphPixmap(kMessageInputReadOnlyGlyph, 16, tokens.color(ColorRole::TextSecondary),
                                                    devicePixelRatioF()));
    _readOnly = new ComposerLineLabel(_readOnlyBox);
    _readOnly->setObjectName(QStringLiteral("composerReadOnly"));
    _readOnly->setAlignment(Qt::AlignCenter);
    _readOnly->setWordWrap(true);
    _readOnly->setTextFormat(Qt::PlainText);
    auto* readOnlyRow = new QHBoxLayout(_readOnlyBox);
    readOnlyRow->setContentsMargins(16, 14, 16, 14);
    readOnlyRow->setSpacing(8);
    readOnlyRow->addStretch(1);
    readOnlyRow->addWidget(readOnlyIcon, 0, Qt::AlignVCenter);
    readOnlyRow->addWidget(_readOnly, 0, Qt::AlignVCenter);
    readOnlyRow->addStretch(1);

    _shell = new QWidget(this);
    _shell->setObjectName(QStringLiteral("composerShell"));

    auto* chips = new QWidget;
    _attachmentNames = new QLabel(chips);
    _attachmentNames->setTextFormat(Qt::PlainText);
    _hdChip = new QPushButton(QStringLiteral("HD"), chips);
    _hdChip->setObjectName(QStringLiteral("composerHdChip"));
    _hdChip->setCursor(Qt::PointingHandCursor);
    _hdChip->setCheckable(true);
    auto* attachmentRow = new QHBoxLayout(chips);
    attachmentRow->setContentsMargins(0, 0, 0, 0);
    attachmentRow->setSpacing(8);
    // The names stay readable to assistive tools; the chips are what shows.
    _attachmentNames->hide();
    _chips = new ComposerAttachmentChips(chips);
    attachmentRow->addWidget(_chips, 1);
    attachmentRow->addWidget(_hdChip, 0, Qt::AlignVCenter);
    _attachments = new ComposerCard(chips, 0, _shell);
    _attachments->setObjectName(QStringLiteral("composerAttachments"));

    _attach = new ComposerKey(QStringLiteral("Attach"), kMessageInputAttachGlyph, ComposerKeyTone::ghost, _shell);
    _attach->setObjectName(QStringLiteral("composerAttach"));
    _attach->setAction([this] { Q_EMIT attachRequested(); });

    // Tokens and links show as atoms; narrow windows narrow them.
    auto* field = new AtomTextEdit(_shell);
    field->setBuilderForWindowWidth(&LinkSpecialTextSpanBuilder::forComposer);
    field->setMaxPasteLength(kComposerMaxPasteChars);
    connect(field, &AtomTextEdit::pasteTooLong, this, &MessageComposer::longTextPasted);
    _field = field;
    _field->setObjectName(QStringLiteral("composerField"));
    _field->setAcceptRichText(false);
    _field->setFrameShape(QFrame::NoFrame);
    _field->setStyleSheet(QStringLiteral("QTextEdit { border: none; background: transparent; }"));
    _field->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    _field->document()->setDocumentMargin(0);
    _field->installEventFilter(this);

    _emoji = new ComposerKey(QStringLiteral("Add Emoji"), kMessageInputEmojiGlyph, ComposerKeyTone::ghost, _shell);
    _emoji->setObjectName(QStringLiteral("composerEmoji"));
    _emoji->setAction([this] { Q_EMIT emojiRequested(); });

    _camera = new ComposerKey(QStringLiteral("Open camera"), kMessageInputCameraGlyph, ComposerKeyTone::ghost, _shell);
    _camera->setObjectName(QStringLiteral("composerCamera"));
    _camera->setAction([this] { Q_EMIT cameraRequested(); });

    _send = new ChatSendButton(_shell);
    _send->setObjectName(QStringLiteral("composerSend"));
    _send->setAction([this] { requestSend(); });

    _dictate = new ComposerKey(QStringLiteral("Dictate a message"), kMessageInputDictateGlyph, ComposerKeyTone::ghost,
                               _shell);
    _dictate->setObjectName(QStringLiteral("composerDictate"));
    _dictate->setAction([this] { Q_EMIT dictationRequested(); });

    auto* inputRow = new QHBoxLayout;
    _inputRow = inputRow;
    inputRow->setContentsMargins(6, 6, 6, 6);
    inputRow->setSpacing(2);
    inputRow->addWidget(_attach, 0, Qt::AlignBottom);
    inputRow->addWidget(_field, 1);
    inputRow->addWidget(_emoji, 0, Qt::AlignBottom);
    inputRow->addWidget(_camera, 0, Qt::AlignBottom);
    inputRow->addWidget(_dictate, 0, Qt::AlignBottom);
    inputRow->addWidget(_send, 0, Qt::AlignBottom);

    _belowField = new QWidget(_shell);
    _belowField->setObjectName(QStringLiteral("composerBelowField"));
    auto* belowRow = new QHBoxLayout(_belowField);
    belowRow->setContentsMargins(6, 0, 6, 6);
    belowRow->setSpacing(8);

    auto* shellColumn = new QVBoxLayout(_shell);
    shellColumn->setContentsMargins(8, 8, 8, 0);
    shellColumn->setSpacing(0);
    shellColumn->addWidget(_attachments);
    _linkPreview = new ComposerLinkPreview(media, _shell);
    shellColumn->addWidget(_linkPreview);
    shellColumn->addLayout(inputRow);
    shellColumn->addWidget(_belowField);

    _aboveField = new QWidget(this);
    _aboveField->setObjectName(QStringLiteral("composerAboveField"));
    auto* aboveColumn = new QVBoxLayout(_aboveField);
    aboveColumn->setContentsMargins(0, 0, 0, 0);
    aboveColumn->setSpacing(4);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);
    column->addWidget(_noticeRow);
    _aboveComposer = new QVBoxLayout;
    _aboveComposer->setContentsMargins(0, 0, 0, 0);
    _aboveComposer->setSpacing(6);
    column->addLayout(_aboveComposer);
    _shareRows = new ShareOnSendRows(this);
    _aboveComposer->addWidget(_shareRows);
    column->addWidget(_readOnlyBox);
    column->addWidget(_aboveField);
    column->addWidget(_shell);

    QPalette palette = _field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, tokens.color(ColorRole::TextPrimary));
    QColor hint = tokens.color(ColorRole::TextSecondary);
    hint.setAlphaF(0.5);
    palette.setColor(QPalette::PlaceholderText, hint);
    _field->setPalette(palette);
    QPalette readOnlyPalette = _readOnly->palette();
    readOnlyPalette.setColor(QPalette::WindowText, tokens.color(ColorRole::TextSecondary));
    _readOnly->setPalette(readOnlyPalette);

    connect(field, &AtomTextEdit::rawTextChanged, this, &MessageComposer::onFieldEdited);
    // Grows with its text up to 120 points, then scrolls.
    connect(_field->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this](const QSizeF& size) {
                const int margins = _field->contentsMargins().top() + _field->contentsMargins().bottom();
                const int key = ComposerKey::sizeIn(this);
                _field->setFixedHeight(std::clamp(int(std::ceil(size.height())) + margins, key, 120));
            });
    connect(_hdChip, &QPushButton::clicked, this, [this] {
        // The bound draft answers at once, so the notice tells the new mode.
        Q_EMIT hdToggleRequested();
        showHdNotice();
    });
    // Local-file drops; the atom field pastes plain text itself.
    auto* drops = new ComposerDropTarget(this);
    connect(drops, &ComposerDropTarget::filesDropped, this, &MessageComposer::filesDropped);
    _attachmentActions = new ComposerAttachmentActions(*this);
    connect(this, &MessageComposer::attachRequested, _attachmentActions, [this] { _attachmentActions->showMenu(); });
    connect(this, &MessageComposer::emojiRequested, _attachmentActions,
            [this] { spawn(_attachmentActions->showEmojiPicker(), "composer emoji"); });
    refresh();
}

void MessageComposer::setDraft(ComposerDraftShown draft, std::optional<ComposerVoiceShown> voice)
{
    _draft = std::move(draft);
    if (voice)
        _voice = voice;
    refresh();
}

void MessageComposer::replaceText(const QString& text)
{
    auto* field = static_cast<AtomTextEdit*>(_field);
    if (field->rawText() == text)
        return;
    _writingText = true;
    field->setRawText(text);
    _field->moveCursor(QTextCursor::End);
    _writingText = false;
}

void MessageComposer::setFieldText(const QString& text)
{
    static_cast<AtomTextEdit*>(_field)->setRawText(text);
}

void MessageComposer::focusField()
{
    if (_field->isVisible())
        _field->setFocus(Qt::OtherFocusReason);
}

void MessageComposer::setRoom(std::optional<ChatRoom> room)
{
    _attachmentActions->setRoom(std::move(room));
    refresh();
}

void MessageComposer::addAboveComposer(QWidget* card)
{
    card->setParent(this);
    _aboveComposer->addWidget(card);
}

QWidget* MessageComposer::attachKey() const
{
    return _attach;
}


void MessageComposer::setReadOnlyReason(std::optional<QString> reason)
{
    _readOnlyReason = std::move(reason);
    Q_EMIT readOnlyChanged(_readOnlyReason.has_value());
    refresh();
}

void MessageComposer::setHintText(std::optional<QString> hint)
{
    _hintText = std::move(hint);
    refresh();
}

void MessageComposer::setNotice(std::optional<QString> notice)
{
    _notice = std::move(notice);
    refresh();
}

void MessageComposer::setAudiencePrivate(bool isPrivate)
{
    _audiencePrivate = isPrivate;
    refresh();
}

void MessageComposer::setReplyToMessageId(std::optional<QString> messageId)
{
    const bool focus = messageId && messageId != _replyToMessageId;
    _replyToMessageId = std::move(messageId);
    if (!focus)
        return;
    QPointer<QTextEdit> field(_field);
    QTimer::singleShot(0, this, [field] {
        if (field && field->isVisible())
            field->setFocus(Qt::OtherFocusReason);
    });
}

bool MessageComposer::isWide() const
{
    return isDesktopWidth(this);
}

void MessageComposer::refresh()
{
    _linkPreview->setText(_draft.text);
    _noticeRow->setNotice(_notice.value_or(QString()));
    _noticeRow->setVisible(_notice.has_value() && !_audiencePrivate);
    _readOnlyBox->setVisible(_readOnlyReason.has_value());
    _shareRows->setSuppressed(_readOnlyReason.has_value() || _audiencePrivate || _draft.externalActive);
    _readOnly->setText(_readOnlyReason.value_or(QString()));
    _shell->setVisible(!_readOnlyReason);

    QStringList staged;
    bool anyImage = false;
    for (const PendingAttachment& a : _draft.attachments) {
        anyImage = anyImage || a.type == MessageType::image;
        if (!a.pendingMessageId)
            staged.append(a.fileName);
    }
    _attachments->setVisible(!staged.isEmpty());
    _attachmentNames->setText(staged.join(QStringLiteral("  ·  ")));
    _chips->setAttachments(_draft.attachments);
    _hdChip->setVisible(anyImage);
    _hdChip->setChecked(_draft.hdMode);
    // No Attach key (nor camera) in a bridged mail room.
    const bool attachOffered = _draft.filesOffered && _attachmentActions && _attachmentActions->attachmentsOffered();
    _attach->setVisible(attachOffered);
    if (_hdChipStyledFor != _draft.hdMode) {
        _hdChipStyledFor = _draft.hdMode;
        _hdChip->setStyleSheet(messageInputHdChipStyle(_draft.hdMode));
    }
    _hdChip->setAccessibleName(_draft.hdMode ? QStringLiteral("HD upload on") : QStringLiteral("HD upload off"));

    const bool wide = isWide();
    const int key = ComposerKey::sizeIn(this);
    for (ComposerKey* k : {static_cast<ComposerKey*>(_attach), _emoji, _camera, static_cast<ComposerKey*>(_send), _dictate})
        k->setFixedSize(key, key);
    if (const QMargins padding = composerFieldPadding(key); padding != _fieldPaddingAsked) {
        _fieldPaddingAsked = padding;
        _field->setContentsMargins(padding);
    }
    QString hint = wide ? QStringLiteral("Type a message... (@ to mention)") : QStringLiteral("Message");
    if (!_draft.attachments.isEmpty())
        hint = QStringLiteral("Add a caption...");
    else if (_hintText)
        hint = *_hintText;
    _field->setPlaceholderText(hint);

    _emoji->setVisible(wide);
    _camera->setVisible(!wide && !_draft.hasContent && attachOffered);
    _send->setVisible(_draft.canSend || _draft.sendingExternal);
    _send->setBusy(_draft.sendingExternal);
    _send->setLabel(_draft.sendingExternal ? QStringLiteral("Sending...") : QStringLiteral("Send message"));
    refreshSlots();
    if (_draft.heldBack || _draft.sendingExternal)
        _send->setAction({});
    else if (!_send->hasAction())
        _send->setAction([this] { requestSend(); });
    _dictate->setVisible(!_draft.canSend);
    if (_stop) {
        _stop->setFixedSize(key, key);
        _stop->setVisible(!_draft.canSend);
    }
    refreshVoice();
    if (_paintedOutline != shellOutline())
        update();
}

void MessageComposer::refreshSlots()
{
    // A slot takes room (and the column's spacing) only while something in it is shown.
    const auto showsAny = [](const QWidget* slot) {
        for (const QWidget* child : slot->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!child->isHidden())
                return true;
        }
        return false;
    };
    _aboveField->setVisible(!_readOnlyReason && showsAny(_aboveField));
    _belowField->setVisible(showsAny(_belowField));
}

void MessageComposer::setAgentStop(const ComposerStopTargets& targets, const ComposerStopConfig& actions)
{
    if (targets == _stopTargets && (_stop != nullptr) == (targets.run || targets.stopAllRoomId))
        return;
    _stopTargets = targets;
    delete _stop;
    _stop = nullptr;
    if (!targets.run && !targets.stopAllRoomId) {
        refresh();
        return;
    }
    ComposerStopConfig config;
    config.stopped = actions.stopped;
    config.runStopper = actions.runStopper;
    if (targets.stopAllRoomId) {
        config.roomId = targets.stopAllRoomId;
        config.label = QStringLiteral("Wendo");
        config.roomStopper = actions.roomStopper;
    } else {
        config.runId = targets.run->runId;
        config.label = targets.run->agentName;
    }
    _stop = new ComposerStopButton(std::move(config), _shell);
    _inputRow->insertWidget(_inputRow->indexOf(_dictate) + 1, _stop, 0, Qt::AlignBottom);
    refresh();
}

void MessageComposer::showHdNotice()
{
    SnackBarHost* host = SnackBarHost::forWidget(this);
    if (!host)
        return;
    host->dismissCurrent();
    SnackBarRequest request;
    request.text = _draft.hdMode ? QStringLiteral("HD mode on — higher quality, larger upload")
                                   : QStringLiteral("Standard mode — faster, smaller files");
    request.durationMs = 2000;
    host->show(std::move(request));
}

void MessageComposer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refresh();
}

void MessageComposer::onFieldEdited()
{
    if (_writingText)
        return;
    Q_EMIT textEdited(static_cast<AtomTextEdit*>(_field)->rawText());
}

void MessageComposer::requestSend()
{
    Q_EMIT sendRequested();
    _linkPreview->clearDismissed();
}

bool MessageComposer::handleFieldKey(QKeyEvent& key)
{
    if (_mentionPickerKeys && _mentionPickerKeys(key))
        return true;
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) {
        if (key.modifiers() & Qt::ShiftModifier)
            return false;
        if (!_draft.canSend)
            return false;
        requestSend();
        return true;
    }
    if (messageInputIsLinkChord(key)) {
        Q_EMIT linkRequested();
        spawn(createComposerLink(this), "composer link");
        return true;
    }
    return false;
}

bool MessageComposer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _field) {
        switch (event->type()) {
        case QEvent::ShortcutOverride: {
            // Before QTextEdit's delete-to-end-of-line and the window's global search.
            auto* key = static_cast<QKeyEvent*>(event);
            if (messageInputIsLinkChord(*key)) {
                event->accept();
                return true;
            }
            break;
        }
        case QEvent::KeyPress:
            if (handleFieldKey(*static_cast<QKeyEvent*>(event)))
                return true;
            break;
        case QEvent::FocusIn:
            Q_EMIT focusChanged(true);
            update();
            break;
        case QEvent::FocusOut:
            Q_EMIT focusChanged(false);
            update();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

MessageComposer::ShellOutline MessageComposer::shellOutline() const
{
    const ComposerShellDecoration look = composerShellDecoration(currentTokens(), _field->hasFocus());
    ShellOutline outline;
    outline.readOnly = _readOnlyReason.has_value();
    outline.box = (outline.readOnly ? _readOnlyBox : _shell)->geometry();
    outline.radius = look.radius;
    outline.fill = look.fill;
    // The read-only composer keeps the shell's shape but never shows focus.
    outline.border = outline.readOnly ? composerShellDecoration(currentTokens()).border : look.border;
    return outline;
}

// A thin antialiased border is blended pixel by pixel: drawn across the composer's width it
// costs more than the rest of its paint. Along its straight runs the pixels repeat, so those are
// drawn once into a short sample of the same height and repeated over any width; the corners,
// where the arc's segments blend some pixels twice, are still drawn directly.
struct ComposerOutlineStrokes::Samples
{
    struct Sample
    {
        int height = 0;
        double radius = 0;
        QRgb border = 0;
        int ratio = 1;
        int corner = 0; // logical width of each end drawn directly
        QImage image;   // the border alone: both ends with kRun of straight run between them
        int topRows = 0;    // device rows above the middle run's blank span
        int bottomRows = 0; // and below it
    };

    static constexpr int kRun = 256;
    static constexpr int kKept = 4;

    const Sample& sample(int height, double radius, const QColor& border, int ratio)
    {
        for (qsizetype i = 0; i < _samples.size(); ++i) {
            const Sample& s = _samples.at(i);
            if (s.height == height && s.radius == radius && s.border == border.rgba() && s.ratio == ratio) {
                if (i > 0)
                    _samples.move(i, 0);
                return _samples.first();
            }
        }
        if (_samples.size() >= kKept)
            _samples.removeLast();
        _samples.prepend(draw(height, radius, border, ratio));
        return _samples.first();
    }

    static QPainterPath outlinePath(const QRectF& box, double radius)
    {
        const QRectF shape = box.adjusted(0.5, 0.5, -0.5, -0.5);
        const double r = std::min(radius, shape.height() / 2);
        QPainterPath path;
        path.addRoundedRect(shape, r, r);
        return path;
    }

    static Sample draw(int height, double radius, const QColor& border, int ratio)
    {
        Sample s{height, radius, border.rgba(), ratio};
        // The arc and the antialiased ends of the straight runs stay within the end pieces.
        s.corner = int(std::ceil(std::min(radius, (height - 1) / 2.0))) + 2;
        const int width = 2 * s.corner + kRun;
        s.image = QImage(QSize(width, height) * ratio, QImage::Format_ARGB32_Premultiplied);
        s.image.setDevicePixelRatio(ratio);
        s.image.fill(Qt::transparent);
        {
            QPainter painter(&s.image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(border, 1));
            painter.drawPath(outlinePath(QRectF(0, 0, width, height), radius));
        }
        // The middle run is blank between its top and bottom lines: those rows are skipped.
        const int rows = s.image.height();
        const auto blank = [&](int y) {
            const auto* line = reinterpret_cast<const QRgb*>(s.image.constScanLine(y));
            for (int x = s.corner * ratio; x < (s.corner + kRun) * ratio; ++x)
                if (line[x] != 0)
                    return false;
            return true;
        };
        while (s.topRows < rows && !blank(s.topRows))
            ++s.topRows;
        while (s.bottomRows < rows - s.topRows && !blank(rows - 1 - s.bottomRows))
            ++s.bottomRows;
        if (s.topRows == rows) // no blank row: the whole run is drawn
            s.bottomRows = 0;
        return s;
    }

    QList<Sample> _samples;
};

ComposerOutlineStrokes::ComposerOutlineStrokes() : _samples(std::make_unique<Samples>()) {}

ComposerOutlineStrokes::~ComposerOutlineStrokes() = default;

int ComposerOutlineStrokes::keptCount() const
{
    return int(_samples->_samples.size());
}

namespace {

// Whole device pixels at a whole density: only there do the pieces land as drawn directly.
std::optional<int> composerOutlineRatio(const QPainter& painter)
{
    const QTransform& t = painter.transform();
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double whole = std::round(ratio);
    if (t.type() > QTransform::TxTranslate || whole < 1 || whole > 8 || std::abs(ratio - whole) > 1e-9)
        return std::nullopt;
    if (std::abs(t.dx() - std::round(t.dx())) > 1e-9 || std::abs(t.dy() - std::round(t.dy())) > 1e-9)
        return std::nullopt;
    return int(whole);
}

} // namespace

void paintComposerOutline(QPainter& painter, const QRect& box, double radius, const QColor& fill,
                          const QColor& border, ComposerOutlineStrokes* strokes)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = ComposerOutlineStrokes::Samples::outlinePath(QRectF(box), radius);
    // The same box fills at every paint of every room: drawn once, copied after.
    fillShapeCached(painter, QRectF(box), fill, {kComposerOutlineShape, {radius}}, [radius](const QRectF& at) {
        return ComposerOutlineStrokes::Samples::outlinePath(at, radius);
    });
    const std::optional<int> ratio = strokes && box.height() > 0 ? composerOutlineRatio(painter) : std::nullopt;
    const ComposerOutlineStrokes::Samples::Sample* sample =
        ratio ? &strokes->samples().sample(box.height(), radius, border, *ratio) : nullptr;
    if (!sample || box.width() < 2 * sample->corner) {
        painter.setPen(QPen(border, 1));
        painter.drawPath(path);
        painter.restore();
        return;
    }
    const int r = sample->ratio;
    const int c = sample->corner;
    const int rows = sample->image.height();
    const QImage& image = sample->image;
    // The arcs' flattened segments meet on pixels they both blend: those are drawn directly,
    // one end at a time (a clip of one rectangle keeps the stroke on its fast path).
    painter.setPen(QPen(border, 1));
    for (const QRect& end : {QRect(box.left(), box.top(), c, box.height()),
                             QRect(box.right() + 1 - c, box.top(), c, box.height())}) {
        painter.save();
        painter.setClipRect(end, Qt::IntersectClip);
        painter.drawPath(path);
        painter.restore();
    }
    for (int x = c; x < box.width() - c; x += ComposerOutlineStrokes::Samples::kRun) {
        const int run = std::min(ComposerOutlineStrokes::Samples::kRun, box.width() - c - x);
        if (sample->topRows > 0)
            painter.drawImage(QPointF(box.left() + x, box.top()), image, QRectF(c * r, 0, run * r, sample->topRows));
        if (sample->bottomRows > 0)
            painter.drawImage(QPointF(box.left() + x, box.top() + double(rows - sample->bottomRows) / r), image,
                              QRectF(c * r, rows - sample->bottomRows, run * r, sample->bottomRows));
    }
    painter.restore();
}

MessageComposer::~MessageComposer() = default;

void MessageComposer::prepareLook()
{
    // Hidden, the shell keeps the place it had until its layout runs: run it now, as showing would.
    if (QLayout* column = layout()) {
        column->activate();
        // A layout done before the last resize counts as current: place its parts for this size.
        column->setGeometry(rect());
    }
    const ShellOutline outline = shellOutline();
    if (outline.box.isEmpty() || size().isEmpty())
        return;
    // Opaque and at the screen's density, as the window's backing store.
    const double ratio = devicePixelRatioF();
    QImage image(size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (const bool focused : {false, true}) {
        const ComposerShellDecoration look = composerShellDecoration(currentTokens(), focused);
        paintComposerOutline(painter, outline.box, look.radius, look.fill,
                             outline.readOnly ? composerShellDecoration(currentTokens()).border : look.border,
                             &_outlineStrokes);
    }
}

void MessageComposer::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    const ShellOutline outline = shellOutline();
    _paintedOutline = outline;
    QPainter painter(this);
    paintComposerOutline(painter, outline.box, outline.radius, outline.fill, outline.border, &_outlineStrokes);
}

namespace {

constexpr char32_t kMessageInputLiveGlyph = 0xE118; // mic

} // namespace

RecordingBar* MessageComposer::enableRecordingBar()
{
    if (_recordingBar)
        return _recordingBar;
    _recordingBar = new RecordingBar(_shell);
    _recordingBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The input row moves into a box of its own, so the bar replaces it as a whole
    // while the row keeps managing its keys.
    auto* column = static_cast<QVBoxLayout*>(_shell->layout());
    for (int i = 0; i < column->count(); ++i) {
        if (column->itemAt(i)->layout() != _inputRow)
            continue;
        column->takeAt(i);
        _inputRowBox = new QWidget(_shell);
        _inputRowBox->setObjectName(QStringLiteral("composerInputRow"));
        _inputRowBox->setLayout(_inputRow);
        column->insertWidget(i, _inputRowBox);
        column->insertWidget(i + 1, _recordingBar);
        break;
    }
    return _recordingBar;
}

void MessageComposer::refreshVoice()
{
    if (!_voice || !_recordingBar)
        return;
    const bool bar = _voice->recordingBar && !_readOnlyReason;
    _recordingBar->setVisible(bar);
    if (_inputRowBox)
        _inputRowBox->setVisible(!bar);
    if (bar)
        return;
    const DictationState live = _voice->live;
    const bool liveKey = live != DictationState::idle && !_voice->finishingDictation;
    if (liveKey) {
        // The live key stands in for the dictation key while a session runs.
        const bool correcting = live == DictationState::correcting;
        _dictate->setVisible(true);
        _dictate->setTone(ComposerKeyTone::primary);
        _dictate->setIcon(kMessageInputLiveGlyph);
        _dictate->setLabel(correcting ? QStringLiteral("Correcting dictation…") : QStringLiteral("Stop dictating"));
        if (correcting)
            _dictate->setAction({});
        else
            _dictate->setAction([this] { Q_EMIT dictationStopRequested(); });
        _send->setVisible(false);
        return;
    }
    _dictate->setTone(ComposerKeyTone::ghost);
    const bool transcribing = _voice->transcribing;
    _dictate->setLabel(transcribing ? QStringLiteral("Transcribing audio…") : QStringLiteral("Dictate a message"));
    if (transcribing) {
        _dictate->setAction({});
        if (!_dictate->customContent()) {
            auto* spinner = new AppSpinner(AppSpinnerSize::md);
            spinner->setColor(currentTokens().ink(50));
            _dictate->setCustomContent(spinner);
        }
    } else {
        _dictate->setCustomContent(nullptr);
        _dictate->setAction([this] { Q_EMIT dictationRequested(); });
    }
    // While transcribing, a single run's stop key takes the dictation key's place.
    if (transcribing && _stop && _stopTargets.run && !_stopTargets.stopAllRoomId)
        _dictate->setVisible(false);
    if (_voice->finishingDictation) {
        _send->setVisible(true);
        _send->setBusy(true);
        _send->setLabel(QStringLiteral("Sending..."));
        _send->setAction({});
    } else if (_send->hasAction() || (!_draft.heldBack && !_draft.sendingExternal)) {
        _send->setAction([this] { requestSend(); });
    }
}

} // namespace tolvik
