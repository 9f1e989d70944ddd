#include "screens/chat/views/room/pinned_messages_panel.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/chat/rooms/chat_account_calls.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/session/signed_out.h"
#include "providers/state/state_container.h"
#include "widgets/chat/transcript/pinned_message_glyphs.h"
#include "utils/async/spawn.h"
#include "widgets/search/message_snippet_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {
namespace {

QLabel* pinnedPanelText(const QString& text, const TextStyle& style, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(style.toFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// A glyph of the icon font at a fixed size.
class PinnedPanelGlyph : public QWidget
{
public:
    PinnedPanelGlyph(char32_t glyph, int size, QColor color, QWidget* parent)
        : QWidget(parent), _glyph(glyph), _size(size), _color(std::move(color))
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintAppGlyph(p, QRectF(rect()), _glyph, _size, _color);
    }

private:
    char32_t _glyph;
    int _size;
    QColor _color;
};

// The list grows with its rows up to the panel's cap.
class PinnedPanelScroll : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        const int content = widget() ? widget()->sizeHint().height() : 0;
        return {QScrollArea::sizeHint().width(), std::min(content, PinnedMessagesPanel::kMaxListHeight)};
    }
};

} // namespace

PinnedMessagesPanel::PinnedMessagesPanel(StateContainer& state, PinnedMessagesPanelInputs inputs, Load load,
                                         QWidget* parent)
    : QWidget(parent), _state(state), _in(std::move(inputs))
{
    setObjectName(QStringLiteral("pinnedMessagesPanel"));
    setAttribute(Qt::WA_StyledBackground, false);
    const AppTokens& tokens = currentTokens();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(new PinnedPanelGlyph(pinned_glyphs::kPin, 14, tokens.ink(40), this));
    _title = pinnedPanelText(titleText(), AppleTypography::captionStyle().withWeight(500), tokens.ink(60), this);
    _title->setObjectName(QStringLiteral("pinnedPanelTitle"));
    header->addWidget(_title, 1);
    auto* close = new AppIconButton(pinned_glyphs::kClose, QStringLiteral("Close pinned messages"), this);
    close->setObjectName(QStringLiteral("pinnedPanelClose"));
    close->setIconSize(14);
    close->setIdleInk(60);
    QPointer<PinnedMessagesPanel> self(this);
    connect(close, &AppInteraction::tapped, this, [self] {
        if (self && self->_in.onClose)
            self->_in.onClose();
    });
    header->addWidget(close);
    column->addLayout(header);
    _body = new QVBoxLayout;
    _body->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_body);
    rebuild();

    if (!load) {
        // The window's account's pins when the load runs; signed out it fails and the local pins show.
        QPointer<StateContainer> state(&_state);
        load = [state](QString roomId) -> QCoro::Task<QList<ChatMessage>> {
            if (!state)
                throwNotSignedIn();
            co_return co_await state->read(chatAccountCallsProvider).pinnedMessages(std::move(roomId));
        };
    }
    // The pins known here, read once: what the panel falls back to.
    const QList<ChatMessage> local = pinnedMessagesOf(_state.read(chatMessagesProvider).state().items, _in.roomId);
    spawn(runLoad(self, std::move(load), _in.roomId, local), "pinned messages");
}

PinnedMessagesPanel::~PinnedMessagesPanel() = default;

QCoro::Task<void> PinnedMessagesPanel::runLoad(QPointer<PinnedMessagesPanel> panel, Load load, QString roomId,
                                               QList<ChatMessage> local)
{
    QList<ChatMessage> listed;
    bool failed = false;
    try {
        listed = co_await load(roomId);
    } catch (const std::exception&) {
        // A refusal as much as no connection: the local pins, with the error shown.
        failed = true;
        listed = local;
    }
    if (!panel || panel->_closing)
        co_return;
    panel->_failed = failed;
    panel->_messages = std::move(listed);
    panel->rebuild();
}

void PinnedMessagesPanel::setInputs(PinnedMessagesPanelInputs inputs)
{
    const bool otherRoom = inputs.roomId != _in.roomId;
    _in = std::move(inputs);
    if (!otherRoom || _closing)
        return;
    // Never another room's pins: the panel closes once this frame is done.
    _closing = true;
    QPointer<PinnedMessagesPanel> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->_in.onClose)
            self->_in.onClose();
    });
}

QString PinnedMessagesPanel::titleText() const
{
    return QStringLiteral("Pinned Messages (%1)").arg(_messages ? _messages->size() : 0);
}

QString PinnedMessagesPanel::emptyText() const
{
    return _messages && _messages->isEmpty() && !_failed ? QStringLiteral("No pinned messages") : QString();
}

QString PinnedMessagesPanel::errorText() const
{
    return _failed ? QStringLiteral("Couldn't load pinned messages. Showing those loaded here.") : QString();
}

void PinnedMessagesPanel::unpin(const QString& messageId)
{
    if (_messages) {
        _messages->removeIf([&messageId](const ChatMessage& m) { return m.id == messageId; });
        rebuild();
    }
    // The row stays gone when the unpin fails: the room screen reports it.
    if (_in.onUnpin)
        _in.onUnpin(messageId);
}

void PinnedMessagesPanel::rebuild()
{
    const AppTokens& tokens = currentTokens();
    _title->setText(titleText());
    if (_content) {
        _content->hide();
        _content->deleteLater();
    }
    _content = new QWidget(this);
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    _body->addWidget(_content);
    if (!_messages) {
        auto* spinner = new AppSpinner(AppSpinnerSize::xs, _content);
        spinner->setObjectName(QStringLiteral("pinnedPanelSpinner"));
        spinner->setColor(tokens.ink(40));
        column->addSpacing(16);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        column->addSpacing(16);
        return;
    }
    if (_failed) {
        QLabel* error = pinnedPanelText(errorText(), AppleTypography::captionStyle(), tokens.color(ColorRole::Error),
                                        _content);
        error->setObjectName(QStringLiteral("pinnedPanelError"));
        error->setWordWrap(true);
        column->addWidget(error);
    }
    if (_messages->isEmpty()) {
        if (!_failed) {
            QLabel* empty = pinnedPanelText(emptyText(), AppleTypography::captionStyle(), tokens.ink(25), _content);
            empty->setObjectName(QStringLiteral("pinnedPanelEmpty"));
            empty->setAlignment(Qt::AlignCenter);
            column->addWidget(empty);
        }
        return;
    }
    auto* scroll = new PinnedPanelScroll(_content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* rows = new QWidget(scroll);
    auto* rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(0, 0, 0, 0);
    rowColumn->setSpacing(0);
    QPointer<PinnedMessagesPanel> self(this);
    for (const ChatMessage& message : std::as_const(*_messages)) {
        const QString id = message.id;
        auto* row = new MessageSnippetRow(message, rows);
        connect(row, &MessageSnippetRow::tapped, this, [self, id] {
            if (!self)
                return;
            if (self->_in.onJumpToMessage)
                self->_in.onJumpToMessage(id);
            if (self->_in.onClose)
                self->_in.onClose();
        });
        row->setObjectName(QStringLiteral("pinnedPanelRow:") + id);
        const auto pinner = std::find_if(_in.participants.cbegin(), _in.participants.cend(),
                                         [&message](const ChatParticipant& p) { return p.id == message.pinnedBy; });
        if (message.pinnedBy && pinner != _in.participants.cend()) {
            auto* extra = new QWidget;
            auto* line = new QHBoxLayout(extra);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(4);
            line->addWidget(new PinnedPanelGlyph(pinned_glyphs::kPin, 12, tokens.ink(25), extra));
            QLabel* by = pinnedPanelText(QStringLiteral("Pinned by ") + pinner->name, AppleTypography::role(400, 10),
                                         tokens.ink(25), extra);
            by->setObjectName(QStringLiteral("pinnedPanelPinner"));
            line->addWidget(by, 1);
            row->setExtraRow(extra);
        }
        auto* unpinButton = new AppIconButton(pinned_glyphs::kUnpin, QStringLiteral("Unpin message"));
        unpinButton->setObjectName(QStringLiteral("pinnedPanelUnpin:") + id);
        unpinButton->setIconSize(14);
        unpinButton->setIdleInk(25);
        connect(unpinButton, &AppInteraction::tapped, this, [self, id] {
            // After this press: the row (and this button) goes with the rebuild.
            QTimer::singleShot(0, self, [self, id] {
                if (self)
                    self->unpin(id);
            });
        });
        row->setTrailing(unpinButton);
        rowColumn->addWidget(row);
    }
    scroll->setWidget(rows);
    column->addWidget(scroll);
}

void PinnedMessagesPanel::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter p(this);
    p.fillRect(rect(), tokens.color(ColorRole::Surface));
    p.fillRect(QRectF(0, height() - 1, width(), 1), tokens.ink(5));
}

} // namespace tolvik
