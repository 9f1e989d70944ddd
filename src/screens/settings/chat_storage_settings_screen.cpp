#include "screens/settings/chat_storage_settings_screen.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "providers/cache/chat_cache_reset.h"
#include "providers/preferences/media_storage_settings.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_row.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

namespace tolvik {

namespace {

constexpr char32_t kChatStorageTrashGlyph = 0xE18D; // trash-2
constexpr char32_t kChatStorageBackGlyph = 0xE06E;

SettingsText* chatStorageHeading(const QString& text, QWidget* parent)
{
    auto* heading = new SettingsText(text, SettingsText::Role::body, {}, parent);
    heading->setWeight(600);
    return heading;
}

SettingsText* chatStorageParagraph(const QString& text, QWidget* parent)
{
    auto* paragraph = new SettingsText(text, SettingsText::Role::caption, {}, parent);
    paragraph->setWordWrap(true);
    return paragraph;
}

QString chatStorageErrorText(const std::exception_ptr& error)
{
    return exceptionText(error, QStringLiteral("Unknown error"));
}

} // namespace

ChatStorageSettingsScreen::ChatStorageSettingsScreen(StateContainer& state, Options options, QWidget* parent)
    : QWidget(parent), _state(&state), _options(std::move(options))
{
    setObjectName(QStringLiteral("chat-storage-settings"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (_options.showAppBar) {
        _appBar = new QWidget(this);
        _appBar->setObjectName(QStringLiteral("chat-storage-app-bar"));
        auto* bar = new QHBoxLayout(_appBar);
        bar->setContentsMargins(_options.back ? 8 : 24, 14, 24, 10);
        bar->setSpacing(10);
        if (_options.back) {
            auto* back = new AppIconButton(kChatStorageBackGlyph, QStringLiteral("Back"), _appBar);
            back->setObjectName(QStringLiteral("chat-storage-back"));
            connect(back, &AppInteraction::tapped, this, [this] {
                if (_options.back)
                    _options.back();
            });
            bar->addWidget(back, 0, Qt::AlignVCenter);
        }
        auto* title = new SettingsText(QStringLiteral("Chat storage"), SettingsText::Role::body, {}, _appBar);
        title->setObjectName(QStringLiteral("chat-storage-title"));
        title->setFont(AppleTypography::role(AppleTypography::semibold(), 20).toFont());
        bar->addWidget(title, 0, Qt::AlignVCenter);
        bar->addStretch(1);
        outer->addWidget(_appBar);
    }

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, floatingComposerClearance(parent ? parent->window()->width() : 1024));
    column->setSpacing(12);

    // Media card.
    {
        auto* box = new QWidget(page);
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(0, 14, 0, 4);
        inner->setSpacing(6);
        auto* texts = new QVBoxLayout();
        texts->setContentsMargins(16, 0, 16, 0);
        texts->setSpacing(6);
        texts->addWidget(chatStorageHeading(QStringLiteral("Media storage"), box));
        texts->addWidget(chatStorageParagraph(
            QStringLiteral("Chat photos, videos, voice notes and files stay inside the app. They still load instantly, "
                           "and you can save any item to your device from its menu. Turn this on to save the photos "
                           "and videos you receive to your Downloads when you open a chat. Your own photos and "
                           "anything already saved are skipped."),
            box));
        inner->addLayout(texts);
        SettingsSwitchRow::Options row;
        row.title = QStringLiteral("Save received photos and videos to Downloads");
        row.value = state.read(mediaStorageSettingsProvider).state();
        QPointer<ChatStorageSettingsScreen> self(this);
        row.onChanged = [self](bool value) {
            if (self)
                spawn(self->onSaveReceivedChanged(value), "settings.chat storage switch");
        };
        _switch = new SettingsSwitchRow(std::move(row), box);
        _switch->setObjectName(QStringLiteral("chat-storage-save-received"));
        inner->addWidget(_switch);
        column->addWidget(new SettingsCard(box, page));
    }

    // Reset card.
    {
        auto* box = new QWidget(page);
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(16, 14, 16, 14);
        inner->setSpacing(8);
        inner->addWidget(chatStorageHeading(QStringLiteral("Reset chat cache"), box));
        inner->addWidget(chatStorageParagraph(
            QStringLiteral("Deletes locally cached chats and re-syncs from the server on next launch. Your messages "
                           "on the server are not affected. Use this if the chat list seems stuck or out of sync."),
            box));
        _resetButton = new AppButton(QStringLiteral("Reset chat cache"), box);
        _resetButton->setObjectName(QStringLiteral("chat-storage-reset"));
        _resetButton->setVariant(AppButtonVariant::destructive);
        _resetButton->setSize(AppButtonSize::md);
        _resetButton->setIcon(kChatStorageTrashGlyph);
        QPointer<ChatStorageSettingsScreen> self(this);
        connect(_resetButton, &AppInteraction::tapped, this, [self] {
            if (self && !self->_resetting)
                spawn(self->onResetTapped(), "settings.chat storage reset");
        });
        inner->addWidget(_resetButton, 0, Qt::AlignRight);
        column->addWidget(new SettingsCard(box, page));
    }
    column->addStretch(1);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    listen(state.read(mediaStorageSettingsProvider), this, [this](bool on) { _switch->setValue(on); });
}

ChatStorageSettingsScreen::~ChatStorageSettingsScreen() = default;

void ChatStorageSettingsScreen::showNote(const QString& text, qint64 durationMs)
{
    if (SnackBarHost* host = SnackBarHost::forWidget(this))
        host->show(SnackBarRequest{text, {}, {}, durationMs});
}

QCoro::Task<void> ChatStorageSettingsScreen::onSaveReceivedChanged(bool value)
{
    QPointer<ChatStorageSettingsScreen> self(this);
    QPointer<MediaStorageSettingsNotifier> settings(&_state->read(mediaStorageSettingsProvider));
    if (value && !(_options.photoLibraryAccess ? _options.photoLibraryAccess() : photoLibraryAddAccessGranted())) {
        if (self)
            self->showNote(QStringLiteral("Allow Tolvik to add photos in Settings, Privacy & Security, Photos to save "
                                          "them to your gallery."),
                           4000);
        co_return;
    }
    if (settings)
        settings->setEnabled(value);
}

QCoro::Task<void> ChatStorageSettingsScreen::onResetTapped()
{
    if (_resetting)
        co_return;
    QPointer<ChatStorageSettingsScreen> self(this);
    ConfirmAdaptiveOptions confirm;
    confirm.destructive = true;
    const bool yes = co_await confirmAdaptive(this, QStringLiteral("Reset chat cache?"),
                                              QStringLiteral("This deletes locally cached chats and re-syncs from "
                                                             "server. Continue?"),
                                              QStringLiteral("Reset"), confirm);
    if (!yes || !self || self->_resetting)
        co_return;
    self->_resetting = true;
    self->showResetting();
    std::function<QCoro::Task<void>()> reset = self->_options.reset;
    std::exception_ptr failure;
    try {
        if (reset) {
            co_await reset();
        } else {
            co_await resetWindowChatCache(*self->_state);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        self->showNote(QStringLiteral("Reset failed: ") + chatStorageErrorText(failure), 4000);
    else
        self->showNote(QStringLiteral("Chat cache cleared. Please restart the app to re-sync."), 6000);
    self->_resetting = false;
    self->showResetting();
}

void ChatStorageSettingsScreen::showResetting()
{
    _resetButton->setLoading(_resetting);
    _resetButton->setInteractionEnabled(!_resetting);
}

} // namespace tolvik
