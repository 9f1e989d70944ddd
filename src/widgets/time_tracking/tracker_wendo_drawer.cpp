#include "widgets/time_tracking/tracker_wendo_drawer.h"

#include "core/chat/mention_tokens.h"
#include "core/layout/chat_transcript_spacing.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/work/entity.h"
#include "models/mentions/mention_picker_rows.h"
#include "utils/async/spawn.h"
#include "utils/format/locale_format.h"
#include "utils/logging/logging.h"
#include "widgets/assistant/assistant_avatar.h"
#include "widgets/chat/transcript/chat_markdown_body.h"
#include "widgets/chat/composer/mentions_overlay.h"
#include "widgets/chat/transcript/message_row_layout.h"
#include "widgets/people/person_avatar.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/atom_text_edit.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/link_special_text_span_builder.h"
#include "widgets/ui/motion/while_shown.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

constexpr char32_t kTrackerWendoChevronUpGlyph = 0xE070;   // chevron-up
constexpr char32_t kTrackerWendoChevronDownGlyph = 0xE06D; // chevron-down
constexpr char32_t kTrackerWendoSendGlyph = 0xE152;        // send
const QString kTrackerMentionKind = QStringLiteral("tracker");

QColor trackerInk(int step)
{
    return currentTokens().ink(step);
}

QColor trackerPrimary()
{
    return currentTokens().color(ColorRole::Accent);
}

QLabel* trackerLabel(const QString& text, const TextStyle& style, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(style.toFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The 6-point dot of the bar; it pulses once a second while the assistant works.
class TrackerWendoDot final : public QWidget
{
public:
    explicit TrackerWendoDot(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(6, 6);
        _pulse = new QVariantAnimation(this);
        _pulse->setStartValue(1.0);
        _pulse->setKeyValueAt(0.5, 0.3);
        _pulse->setEndValue(1.0);
        _pulse->setDuration(1000);
        _pulse->setLoopCount(-1);
        connect(_pulse, &QVariantAnimation::valueChanged, this, [this] { update(); });
        _loop = new WhileShown(this, _pulse, false);
    }

    void set(const QColor& color, bool pulsing)
    {
        _color = color;
        _loop->setWanted(pulsing);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool running = _pulse->state() == QAbstractAnimation::Running;
        painter.setOpacity(running ? _pulse->currentValue().toDouble() : 1.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(_color);
        painter.drawEllipse(rect());
    }

private:
    QVariantAnimation* _pulse = nullptr;
    WhileShown* _loop = nullptr;
    QColor _color;
};

// A row tappable as a whole, tinted while hovered.
class TrackerWendoBarRow final : public QWidget
{
public:
    TrackerWendoBarRow(std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap))
    {
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(QStringLiteral("Show the conversation with Wendo"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!underMouse())
            return;
        QPainter painter(this);
        painter.fillRect(rect(), trackerInk(3));
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Space) && _onTap) {
            _onTap();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> _onTap;
};

// One line of text cut with an ellipsis at whatever width it gets.
class TrackerWendoElidedLabel final : public QLabel
{
public:
    explicit TrackerWendoElidedLabel(QWidget* parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, shown);
    }
};

// A link that underlines while hovered or pressed.
class TrackerWendoLink final : public QLabel
{
public:
    TrackerWendoLink(const QString& text, std::function<void()> onTap, QWidget* parent)
        : QLabel(text, parent), _onTap(std::move(onTap))
    {
        setTextFormat(Qt::PlainText);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        restyle(false);
    }
    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }

protected:
    void enterEvent(QEnterEvent*) override { restyle(true); }
    void leaveEvent(QEvent*) override { restyle(false); }
    void mousePressEvent(QMouseEvent*) override { restyle(true); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        restyle(underMouse());
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    void restyle(bool underline)
    {
        QFont font = AppleTypography::role(AppleTypography::medium(), AppFontSizes::caption()).toFont();
        font.setUnderline(underline);
        setFont(font);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, trackerPrimary());
        setPalette(palette);
    }

    std::function<void()> _onTap;
};

// Small buttons in rows: 8 points apart, 4 between rows.
class TrackerWendoButtonWrap final : public QWidget
{
public:
    explicit TrackerWendoButtonWrap(QWidget* parent) : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void add(QWidget* widget)
    {
        widget->setParent(this);
        _items.append(widget);
        updateGeometry();
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override
    {
        int width = 0;
        int height = 0;
        for (QWidget* item : _items) {
            width += item->sizeHint().width() + kGap;
            height = std::max(height, item->sizeHint().height());
        }
        return {std::max(0, width - kGap), height};
    }
    QSize minimumSizeHint() const override
    {
        int widest = 0;
        for (QWidget* item : _items)
            widest = std::max(widest, item->sizeHint().width());
        return {widest, arrange(widest, false)};
    }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(width(), true); }

private:
    static constexpr int kGap = 8;
    static constexpr int kRowGap = 4;

    int arrange(int width, bool apply) const
    {
        int x = 0;
        int y = 0;
        int rowHeight = 0;
        for (QWidget* item : _items) {
            const QSize size = item->sizeHint();
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += rowHeight + kRowGap;
                rowHeight = 0;
            }
            if (apply)
                item->setGeometry(x, y, size.width(), size.height());
            x += size.width() + kGap;
            rowHeight = std::max(rowHeight, size.height());
        }
        return y + rowHeight;
    }

    QList<QWidget*> _items;
};

// One line of the thread as a transcript row: avatar and name line when it
// starts a group, the Markdown text, the approval buttons.
class TrackerWendoMessage final : public QWidget
{
public:
    TrackerWendoMessage(const TrackerWendoLine& line, bool showHeader, const QSet<QString>& busy,
                        std::function<void(const TrackerWendoAction&)> onDecide, QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("tracker-wendo-line-") + line.id);
        MessageRowLayout rowLayout;
        rowLayout.startsGroup = showHeader;
        const ChatTranscriptSpacing& spacing = rowLayout.spacing;
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, showHeader ? int(spacing.groupGap / 2) : int(spacing.rowGap), 0, 0);
        row->setSpacing(int(MessageRowLayout::kAvatarColumn - spacing.avatar));
        auto* avatarColumn = new QVBoxLayout;
        avatarColumn->setContentsMargins(0, 0, 0, 0);
        if (showHeader) {
            QWidget* avatar = nullptr;
            if (line.mine) {
                PersonAvatarConfig config;
                config.name = line.name;
                config.diameter = int(spacing.avatar);
                avatar = new PersonAvatar(config, this);
            } else {
                avatar = new AssistantAvatar(int(spacing.avatar), std::nullopt, std::nullopt, this);
            }
            avatar->setFixedSize(int(spacing.avatar), int(spacing.avatar));
            avatarColumn->addWidget(avatar);
        } else {
            avatarColumn->addSpacing(1);
        }
        avatarColumn->addStretch(1);
        auto* avatarHolder = new QWidget(this);
        avatarHolder->setFixedWidth(int(spacing.avatar));
        avatarHolder->setLayout(avatarColumn);
        row->addWidget(avatarHolder);

        auto* content = new QVBoxLayout;
        content->setContentsMargins(0, 0, 0, 0);
        content->setSpacing(2);
        if (showHeader) {
            auto* nameLine = new QHBoxLayout;
            nameLine->setSpacing(6);
            const QString name = !line.name.isEmpty() ? line.name
                                 : line.mine          ? QStringLiteral("You")
                                                      : QStringLiteral("Wendo");
            auto* nameLabel = trackerLabel(name, AppleTypography::role(AppleTypography::semibold(), 13),
                                           currentTokens().color(ColorRole::TextPrimary), this);
            nameLabel->setObjectName(QStringLiteral("tracker-wendo-name"));
            nameLine->addWidget(nameLabel);
            if (line.at) {
                auto* time = trackerLabel(formatDate(*line.at, QStringLiteral("jm")),
                                          AppleTypography::role(AppleTypography::regular(), 12), trackerInk(40), this);
                time->setObjectName(QStringLiteral("tracker-wendo-time"));
                nameLine->addWidget(time);
            }
            nameLine->addStretch(1);
            content->addLayout(nameLine);
        }
        const AppTokens& tokens = currentTokens();
        auto* body = new ChatMarkdownBody(
            line.text,
            chatMarkdownStyleSheet(tokens, trackerPrimary(), tokens.color(ColorRole::TextPrimary), spacing.bodyFontSize),
            [](const QString&) {}, this);
        body->setObjectName(QStringLiteral("tracker-wendo-text"));
        content->addWidget(body);
        if (!line.actions.isEmpty()) {
            auto* buttons = new TrackerWendoButtonWrap(this);
            buttons->setObjectName(QStringLiteral("tracker-wendo-actions"));
            for (const TrackerWendoAction& action : line.actions) {
                auto* button = new AppButton(action.label, buttons);
                button->setObjectName(QStringLiteral("tracker-wendo-action-") + action.approvalId +
                                      (action.approve ? QStringLiteral("-approve") : QStringLiteral("-reject")));
                button->setSize(AppButtonSize::xs);
                button->setVariant(action.primary ? AppButtonVariant::primary : AppButtonVariant::ghost);
                const bool isBusy = busy.contains(action.approvalId);
                button->setLoading(isBusy);
                button->setInteractionEnabled(!isBusy);
                connect(button, &AppInteraction::tapped, this, [onDecide, action] { onDecide(action); });
                buttons->add(button);
            }
            content->addSpacing(4);
            content->addWidget(buttons);
        }
        row->addLayout(content, 1);
    }
};

} // namespace

QString trackerPlainText(const QString& markdown)
{
    static const QRegularExpression link(QStringLiteral(R"(\[([^\]]*)\]\([^)]*\))"));
    static const QRegularExpression marks(QStringLiteral(R"((\*\*|__|\*|`|~~))"));
    static const QRegularExpression headings(QStringLiteral(R"(^#+\s*)"), QRegularExpression::MultilineOption);
    static const QRegularExpression space(QStringLiteral(R"(\s+)"));
    QString text = markdown;
    text.replace(link, QStringLiteral("\\1"));
    text.remove(marks);
    text.remove(headings);
    text.replace(space, QStringLiteral(" "));
    return text.trimmed();
}

TrackerWendoDrawer::TrackerWendoDrawer(TrackerWendoDrawerCallbacks callbacks, QWidget* parent)
    : QWidget(parent), _callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("tracker-wendo"));
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    buildBar();
    buildOpen();
    render();
}

TrackerWendoDrawer::~TrackerWendoDrawer()
{
    _alive.invalidate();
    _debounce.cancel();
}

void TrackerWendoDrawer::buildBar()
{
    _bar = new TrackerWendoBarRow([this] { if (_callbacks.onToggle) _callbacks.onToggle(true); }, this);
    _bar->setObjectName(QStringLiteral("tracker-wendo-collapsed"));
    auto* line = new QHBoxLayout(_bar);
    line->setContentsMargins(12, 8, 12, 8);
    line->setSpacing(8);
    _barDot = new TrackerWendoDot(_bar);
    line->addWidget(_barDot, 0, Qt::AlignVCenter);
    _barText = new TrackerWendoElidedLabel(_bar);
    _barText->setObjectName(QStringLiteral("tracker-wendo-bar"));
    line->addWidget(_barText, 1);
    line->addWidget(new GlyphLabel(kTrackerWendoChevronUpGlyph, 14, [] { return trackerInk(50); }, _bar));
    _stack->addWidget(_bar);
}

void TrackerWendoDrawer::buildOpen()
{
    _panel = new QWidget(this);
    auto* column = new QVBoxLayout(_panel);
    column->setContentsMargins(12, 8, 12, 12);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    _headerCaption = trackerLabel(QStringLiteral("Ask Wendo about your time"), AppleTypography::captionStyle(),
                                  trackerInk(60), _panel);
    header->addWidget(_headerCaption);
    _openThread = new TrackerWendoLink(QStringLiteral("Open thread in app  \u2197"), {}, _panel);
    _openThread->setObjectName(QStringLiteral("tracker-wendo-open-thread"));
    header->addWidget(_openThread);
    header->addStretch(1);
    auto* less = new AppIconButton(kTrackerWendoChevronDownGlyph, QStringLiteral("Show less"), _panel);
    less->setObjectName(QStringLiteral("tracker-wendo-show-less"));
    connect(less, &AppInteraction::tapped, this, [this] {
        if (_callbacks.onToggle)
            _callbacks.onToggle(false);
    });
    header->addWidget(less);
    column->addLayout(header);

    _body = new QWidget(_panel);
    auto* bodyStack = new QVBoxLayout(_body);
    bodyStack->setContentsMargins(0, 0, 0, 0);
    _hint = trackerLabel(QStringLiteral("Ask about your time, or click an app, window or detail in a row to move it."),
                         AppleTypography::captionStyle(), trackerInk(60), _body);
    _hint->setObjectName(QStringLiteral("tracker-wendo-hint"));
    _hint->setAlignment(Qt::AlignCenter);
    _hint->setWordWrap(true);
    bodyStack->addWidget(_hint, 1);
    _messages = new QScrollArea(_body);
    _messages->setObjectName(QStringLiteral("tracker-wendo-messages"));
    _messages->setWidgetResizable(true);
    _messages->setFrameShape(QFrame::NoFrame);
    _messages->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(_messages);
    _messageColumn = new QVBoxLayout(list);
    _messageColumn->setContentsMargins(0, 0, 0, 0);
    _messageColumn->setSpacing(0);
    _messages->setWidget(list);
    // The list starts at the bottom: it stays scrolled to the newest line.
    connect(_messages->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this](int, int max) { _messages->verticalScrollBar()->setValue(max); });
    bodyStack->addWidget(_messages, 1);
    column->addWidget(_body, 1);

    auto* composerBox = new QFrame(_panel);
    composerBox->setObjectName(QStringLiteral("tracker-wendo-composer"));
    composerBox->setStyleSheet(QStringLiteral("#tracker-wendo-composer { border: 1px solid %1; border-radius: 8px; }")
                                   .arg(currentTokens().color(ColorRole::Border).name(QColor::HexArgb)));
    auto* composerLine = new QHBoxLayout(composerBox);
    composerLine->setContentsMargins(10, 6, 4, 6);
    composerLine->setSpacing(4);
    _composer = new AtomTextEdit(composerBox);
    _composer->setObjectName(QStringLiteral("tracker-wendo-input"));
    _composer->setPlaceholderText(QStringLiteral("Move this to @task, or ask anything…"));
    _composer->setFrameShape(QFrame::NoFrame);
    _composer->setAcceptRichText(false);
    _composer->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _composer->document()->setDocumentMargin(0);
    _composer->viewport()->setAutoFillBackground(false);
    _composer->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; }"));
    _composer->setFont(AppleTypography::role(AppleTypography::regular(), 13).toFont());
    _composer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    LinkSpecialTextSpanBuilder primary = LinkSpecialTextSpanBuilder::primary();
    _composer->setBuilder(LinkSpecialTextSpanBuilder(primary.linkStyle(), primary.mentionColor(), 140, true));
    _composer->installEventFilter(this);
    connect(_composer, &AtomTextEdit::rawTextChanged, this, [this] { onComposerChanged(); });
    composerLine->addWidget(_composer, 1);
    _sendButton = new AppIconButton(kTrackerWendoSendGlyph, QStringLiteral("Send to Wendo"), composerBox);
    _sendButton->setObjectName(QStringLiteral("tracker-wendo-send"));
    connect(_sendButton, &AppInteraction::tapped, this, [this] { spawn(send(), "tracker wendo: send"); });
    composerLine->addWidget(_sendButton, 0, Qt::AlignBottom);
    column->addWidget(composerBox);
    updateComposerHeight();

    _picker = new MentionsOverlay(_panel);
    connect(_picker, &MentionsOverlay::entityChosen, this, [this](const Entity& entity) { pick(entity.id); });
    _picker->setObjectName(QStringLiteral("tracker-wendo-picker"));
    _stack->addWidget(_panel);
}

void TrackerWendoDrawer::setInputs(TrackerWendoDrawerInputs inputs)
{
    _inputs = std::move(inputs);
    render();
}

std::optional<TrackerWendoLine> TrackerWendoDrawer::unreadLine() const
{
    if (_inputs.lines.isEmpty())
        return std::nullopt;
    const TrackerWendoLine& last = _inputs.lines.last();
    if (last.mine || !last.at)
        return std::nullopt;
    if (_inputs.readAt && !(*last.at > *_inputs.readAt))
        return std::nullopt;
    return last;
}

QString TrackerWendoDrawer::barText() const
{
    return _barText->text();
}

void TrackerWendoDrawer::render()
{
    _stack->setCurrentWidget(_inputs.open ? _panel : _bar);
    // Collapsed, the drawer is one bar high; open, it takes what the screen gives it.
    if (_inputs.open) {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        setFixedHeight(_bar->sizeHint().height());
    }
    renderBar();
    if (!_inputs.open) {
        setOptions({}, {});
        return;
    }
    const bool canOpen = static_cast<bool>(_inputs.onOpenThread);
    _headerCaption->setVisible(!canOpen);
    _openThread->setVisible(canOpen);
    static_cast<TrackerWendoLink*>(_openThread)->setOnTap(_inputs.onOpenThread);
    renderMessages();
    markRead();
}

void TrackerWendoDrawer::renderBar()
{
    const std::optional<TrackerWendoLine> unread = unreadLine();
    QColor color = trackerInk(60);
    TextStyle style = AppleTypography::captionStyle();
    QString text;
    if (_inputs.working) {
        text = QStringLiteral("Wendo is working…");
    } else if (unread) {
        text = trackerPlainText(unread->text);
        style = AppleTypography::role(AppleTypography::regular(), 12);
        color = trackerInk(85);
    } else {
        text = QStringLiteral("Ask Wendo about your time");
    }
    _barText->setFont(style.toFont());
    QPalette palette = _barText->palette();
    palette.setColor(QPalette::WindowText, color);
    _barText->setPalette(palette);
    _barText->setText(text);
    _barText->setToolTip(text);
    static_cast<TrackerWendoDot*>(_barDot)->set(unread && !_inputs.working ? trackerPrimary() : trackerInk(30),
                                                _inputs.working);
}

void TrackerWendoDrawer::renderMessages()
{
    while (QLayoutItem* item = _messageColumn->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Out of the list at once; deleted later, since a button of it may be mid-tap.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    const bool empty = _inputs.lines.isEmpty() && !_inputs.working;
    _hint->setVisible(empty);
    _messages->setVisible(!empty);
    if (empty)
        return;
    _messageColumn->addStretch(1);
    QWidget* list = _messages->widget();
    for (qsizetype i = 0; i < _inputs.lines.size(); ++i) {
        const TrackerWendoLine& line = _inputs.lines[i];
        const bool header = i == 0 || _inputs.lines[i - 1].mine != line.mine;
        QPointer<TrackerWendoDrawer> self(this);
        _messageColumn->addWidget(new TrackerWendoMessage(
            line, header, _busyApprovals,
            [self, line](const TrackerWendoAction& action) {
                if (self)
                    self->decide(line, action);
            },
            list));
    }
    if (_inputs.working) {
        auto* working = new QWidget(list);
        working->setObjectName(QStringLiteral("tracker-wendo-working"));
        auto* row = new QHBoxLayout(working);
        row->setContentsMargins(int(MessageRowLayout::kAvatarColumn), 8, 0, 4);
        row->setSpacing(6);
        auto* spinner = new AppSpinner(AppSpinnerSize::xs, working);
        spinner->setFixedSize(12, 12);
        row->addWidget(spinner);
        row->addWidget(
            trackerLabel(QStringLiteral("Wendo is working…"), AppleTypography::captionStyle(), trackerInk(60), working));
        row->addStretch(1);
        _messageColumn->addWidget(working);
    }
}

void TrackerWendoDrawer::markRead()
{
    const std::optional<TrackerWendoLine> unread = unreadLine();
    if (!unread || unread->at == _lastMarked)
        return;
    _lastMarked = unread->at;
    const Instant at = *unread->at;
    // After the frame, and only while the drawer is still there.
    QTimer::singleShot(0, this, [this, at] {
        if (_callbacks.onRead)
            _callbacks.onRead(at);
    });
}

void TrackerWendoDrawer::decide(const TrackerWendoLine& line, const TrackerWendoAction& action)
{
    if (_busyApprovals.contains(action.approvalId) || !_callbacks.onDecide)
        return;
    _busyApprovals.insert(action.approvalId);
    if (_inputs.open)
        renderMessages();
    spawn(runDecision(line, action), "tracker wendo: decide");
}

QCoro::Task<void> TrackerWendoDrawer::runDecision(TrackerWendoLine line, TrackerWendoAction action)
{
    const AliveGuard alive = _alive.guard();
    const QString approvalId = action.approvalId;
    try {
        co_await _callbacks.onDecide(std::move(line), std::move(action));
    } catch (...) {
        // The screen reported the failure; the buttons come back.
        logCaughtFailure(logCategory("time_tracking"), "deciding a tracker line", QtDebugMsg);
    }
    if (!alive.isAlive())
        co_return;
    _busyApprovals.remove(approvalId);
    if (_inputs.open)
        renderMessages();
}

QList<TrackerChip> TrackerWendoDrawer::chipsInText() const
{
    QList<TrackerChip> found;
    for (const MentionToken& token : parseMentionTokens(_composer->rawText()))
        if (token.kind == kTrackerMentionKind && _chips.contains(token.id))
            found.append(_chips.value(token.id));
    return found;
}

void TrackerWendoDrawer::focusComposer()
{
    _composer->setFocus(Qt::OtherFocusReason);
}

void TrackerWendoDrawer::insert(const TrackerChip& chip)
{
    const QString identity = chip.identity();
    for (const TrackerChip& present : chipsInText()) {
        if (present.identity() == identity) {
            focusComposer();
            return;
        }
    }
    const QString ref = QStringLiteral("r") + QString::number(++_refCounter);
    _chips.insert(ref, chip.withRef(ref));

    const QString text = _composer->rawText();
    QTextCursor cursor = _composer->textCursor();
    qsizetype from = text.size();
    qsizetype to = text.size();
    if (!cursor.isNull()) {
        from = _composer->rawOffsetOf(cursor.selectionStart());
        to = _composer->rawOffsetOf(cursor.selectionEnd());
    }
    from = std::clamp<qsizetype>(from, 0, text.size());
    to = std::clamp<qsizetype>(to, from, text.size());
    const QString before = text.left(from);
    QString inserted;
    if (!before.isEmpty() && !before.endsWith(u' '))
        inserted += u' ';
    inserted += buildMentionToken(kTrackerMentionKind, ref, chip.label.isEmpty() ? QStringLiteral("row") : chip.label);
    inserted += u' ';
    const QString next = before + inserted + text.mid(to);
    _composer->setRawText(next);
    QTextCursor caret = _composer->textCursor();
    caret.setPosition(_composer->documentPositionOf(from + inserted.size()));
    _composer->setTextCursor(caret);
    focusComposer();
}

void TrackerWendoDrawer::onComposerChanged()
{
    updateComposerHeight();
    const QString text = _composer->rawText();
    const qsizetype caret = _composer->rawOffsetOf(_composer->textCursor().position());
    std::optional<QString> query = mentionPickerQueryAt(text, caret, pickerOpen() && _picker ? &_picker->rows() : nullptr);
    if (query && query->size() > kMaxQueryLength)
        query.reset();
    _debounce.cancel();
    if (!query) {
        if (pickerOpen())
            setOptions({}, {});
        return;
    }
    const int generation = ++_searchGeneration;
    QPointer<TrackerWendoDrawer> self(this);
    const QString pending = *query;
    _debounce = Scheduler::instance().singleShot(kSearchDebounceMs, [self, pending, generation] {
        if (self)
            spawn(self->search(pending, generation), "tracker wendo: task search");
    });
}

QCoro::Task<void> TrackerWendoDrawer::search(QString query, int generation)
{
    const AliveGuard alive = _alive.guard();
    QList<TaskLinkOption> result;
    try {
        if (_callbacks.onSearch)
            result = co_await _callbacks.onSearch(query);
    } catch (...) {
        result.clear();
    }
    if (!alive.isAlive() || generation != _searchGeneration)
        co_return;
    setOptions(std::move(result), std::move(query));
}

void TrackerWendoDrawer::setOptions(QList<TaskLinkOption> options, QString query)
{
    _options = std::move(options);
    _query = std::move(query);
    if (_options.isEmpty()) {
        _picker->hide();
        return;
    }
    MentionPickerInputs inputs;
    for (const TaskLinkOption& option : std::as_const(_options)) {
        Entity entity;
        entity.id = option.id;
        entity.type = EntityType::task;
        entity.title = option.title;
        inputs.entities.append(entity);
    }
    inputs.query = _query;
    inputs.cardMaxHeight = 200;
    _picker->setInputs(inputs);
    placePicker();
}

void TrackerWendoDrawer::placePicker()
{
    if (!_picker || _options.isEmpty() || !_picker->hasRows()) {
        if (_picker)
            _picker->hide();
        return;
    }
    QWidget* box = _composer->parentWidget();
    const int bottom = box->geometry().top() - 4;
    const int height = std::min(200, std::max(64, _picker->sizeHint().height()));
    _picker->setGeometry(12, std::max(0, bottom - height), std::max(0, _panel->width() - 24), std::min(height, bottom));
    _picker->show();
    _picker->raise();
}

void TrackerWendoDrawer::pick(const QString& taskId)
{
    auto option = std::find_if(_options.cbegin(), _options.cend(),
                               [&](const TaskLinkOption& candidate) { return candidate.id == taskId; });
    if (option == _options.cend())
        return;
    const QString text = _composer->rawText();
    const qsizetype caret = _composer->rawOffsetOf(_composer->textCursor().position());
    const QString token =
        buildMentionToken(QStringLiteral("task"), option->id, option->title.isEmpty() ? QStringLiteral("Untitled") : option->title);
    const std::optional<MentionReplacement> replaced = replaceMentionQuery(text, caret, token);
    _debounce.cancel();
    setOptions({}, {});
    if (replaced) {
        _composer->setRawText(replaced->text);
        QTextCursor cursor = _composer->textCursor();
        cursor.setPosition(_composer->documentPositionOf(replaced->cursor));
        _composer->setTextCursor(cursor);
        // The text change above must not reopen the picker.
        _debounce.cancel();
        setOptions({}, {});
    }
    focusComposer();
}

QCoro::Task<void> TrackerWendoDrawer::send()
{
    const QString text = _composer->rawText().trimmed();
    if (_sending || text.isEmpty() || !_callbacks.onAsk)
        co_return;
    _sending = true;
    _sendButton->setInteractionEnabled(false);
    const AliveGuard alive = _alive.guard();
    bool taken = false;
    try {
        taken = co_await _callbacks.onAsk(text, chipsInText());
    } catch (...) {
        taken = false;
    }
    if (!alive.isAlive())
        co_return;
    if (taken) {
        _composer->setRawText(QString());
        _chips.clear();
    }
    _sending = false;
    _sendButton->setInteractionEnabled(true);
}

bool TrackerWendoDrawer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _composer && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (pickerOpen() && _picker->hasRows() &&
            handleMentionPickerKey(*key, _picker, [this] {
                _debounce.cancel();
                setOptions({}, {});
            }))
            return true;
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && !(key->modifiers() & Qt::ShiftModifier)) {
            spawn(send(), "tracker wendo: send");
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TrackerWendoDrawer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placePicker();
}

void TrackerWendoDrawer::updateComposerHeight()
{
    // Grows with its text up to four lines, then scrolls.
    const QFontMetricsF metrics(_composer->font());
    const double line = metrics.lineSpacing();
    const double content = _composer->document()->size().height();
    const double lines = std::clamp(std::ceil(content / std::max(1.0, line) - 0.01), 1.0, double(kMaxComposerLines));
    _composer->setVerticalScrollBarPolicy(content > line * kMaxComposerLines + 1 ? Qt::ScrollBarAsNeeded
                                                                                  : Qt::ScrollBarAlwaysOff);
    _composer->setFixedHeight(int(std::ceil(line * lines)) + 2);
}

} // namespace tolvik
