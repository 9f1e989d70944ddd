#include "screens/settings/connectors/notion_import_card.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/connectors/library_import_calls.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/settings/import_trail.h"
#include "widgets/settings/settings_text.h"
#include "screens/settings/source_imports.h"
#include "widgets/ui/text/glyph_label.h"

#include <QAccessible>
#include <QDebug>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <exception>

namespace tolvik {

namespace {

constexpr char32_t kNotionImportAlertGlyph = 0xE077; // alert-circle

QWidget* notionImportErrorLine(const QString& text, QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("notion-import-error"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new GlyphLabel(kNotionImportAlertGlyph, 12,
                                  [] { return currentTokens().color(ColorRole::Error); }, line),
                   0, Qt::AlignTop);
    auto* label = new SettingsText(text, SettingsText::Role::caption,
                                   [](const AppTokens& tokens) { return tokens.color(ColorRole::Error); }, line);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    // Announced as it appears.
    line->setAccessibleName(text);
    QAccessibleEvent announce(label, QAccessible::Alert);
    QAccessible::updateAccessibility(&announce);
    return line;
}

} // namespace

NotionImportBody::NotionImportBody(std::optional<ExternalImport> first, bool syncing, bool online, bool refused,
                                   std::optional<QString> error, std::function<void()> onSync, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("notion-import-body"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* text = new SettingsText(
        QStringLiteral("Your Notion pages (Private, Shared and Favorites, with the pages under them) are copied into "
                       "your Library under Notion. Sync reads them again: changed pages update and pages gone from "
                       "Notion move to the Trash."),
        SettingsText::Role::caption, [](const AppTokens& tokens) { return tokens.ink(50); }, this);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addSpacing(12);

    _trail = new ImportTrail(QStringLiteral("Notion"), first, syncing, !online || refused,
                             std::move(onSync), this);
    column->addWidget(_trail, 0, Qt::AlignRight);

    if (refused) {
        column->addSpacing(4);
        auto* note = new SettingsText(QStringLiteral("Reconnect Notion to sync it again."), SettingsText::Role::caption,
                                      [](const AppTokens& tokens) { return tokens.ink(50); }, this);
        note->setObjectName(QStringLiteral("notion-import-reconnect"));
        _reconnect = note;
        column->addWidget(note);
    }

    if (error)
        _errorText = *error;
    else if (first && first->isFailed() && first->errorMessage)
        _errorText = *first->errorMessage;
    if (!_errorText.isEmpty()) {
        column->addSpacing(4);
        column->addWidget(notionImportErrorLine(_errorText, this));
    }
}

NotionImportCard::NotionImportCard(StateContainer& state, bool refused, QWidget* parent)
    : NotionImportCard(state, refused, SourceImportsOptions{}, {}, parent)
{
}

NotionImportCard::NotionImportCard(StateContainer& state, bool refused, const SourceImportsOptions& options,
                                   SyncAction syncAction, QWidget* parent)
    : QWidget(parent), _state(&state), _refused(refused)
{
    setObjectName(QStringLiteral("notion-import-card"));
    build(options, std::move(syncAction));
    listen(state.read(isOnlineProvider), this, [this](bool) { redrawBody(); });
}

void NotionImportCard::build(const SourceImportsOptions& options, SyncAction syncAction)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    QPointer<NotionImportCard> self(this);
    const std::function<QCoro::Task<QString>()> syncNotion =
        options.calls.syncNotion
            ? options.calls.syncNotion
            : LibraryImportCalls::withTokens(options.tokens ? options.tokens : sessionTokensOf(*_state)).syncNotion;
    _imports = new SourceImports(
        QStringLiteral("notion"),
        [syncNotion, syncAction](std::optional<QString>) -> QCoro::Task<QString> {
            if (syncAction)
                co_return co_await syncAction();
            co_return co_await syncNotion();
        },
        [self](SourceImports& imports) -> QWidget* {
            if (!self || !self->_state)
                return nullptr;
            const bool online = self->_state->read(isOnlineProvider).state();
            self->_body = new NotionImportBody(imports.importFor(std::nullopt), imports.isSyncing(std::nullopt), online,
                                               self->_refused, self->_error,
                                               [self] {
                                                   if (self)
                                                       spawn(self->sync(), "notion import sync");
                                               },
                                               &imports);
            return self->_body;
        },
        options, this);
    column->addWidget(_imports);
}

void NotionImportCard::redrawBody()
{
    if (_imports)
        _imports->redraw();
}

QCoro::Task<void> NotionImportCard::sync()
{
    QPointer<NotionImportCard> self(this);
    QPointer<SnackBarHost> snacks(SnackBarHost::forWidget(this));
    _error.reset();
    redrawBody();
    QPointer<SourceImports> imports(_imports);
    try {
        const QString effect = co_await imports->sync(std::nullopt);
        if (snacks)
            snacks->show(SnackBarRequest{effect, {}, {}, 4000});
    } catch (const std::exception& error) {
        if (const std::optional<QString> refused = LibraryImportCalls::refusalText(error)) {
            if (self) {
                self->_error = *refused;
                self->redrawBody();
            }
            co_return;
        }
        qDebug().noquote() << QStringLiteral("[NotionImportCard] sync failed: ") + QString::fromUtf8(error.what());
        if (self) {
            self->_error = QStringLiteral("Couldn't sync Notion. Try again.");
            self->redrawBody();
        }
    }
}

} // namespace tolvik
