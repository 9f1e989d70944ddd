#include "widgets/embeds/embed_rotate_panel.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/settings/settings_row.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"

#include <QVBoxLayout>

namespace tolvik {

EmbedRotatePanel::EmbedRotatePanel(QWidget* parent) : QWidget(parent), _options(new QWidget(this))
{
    setObjectName(QStringLiteral("embed-rotate-panel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* text = new SettingsText(
        QStringLiteral("You reveal the new secret next. Conversations already open run out within the hour."),
        SettingsText::Role::body, {}, this);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* options = new QVBoxLayout(_options);
    options->setContentsMargins(0, 0, 0, 0);
    options->setSpacing(0);
    column->addWidget(_options);

    const QuietConfirmActions actions = buildQuietConfirmActions(false, QStringLiteral("Rotate"), false);
    _cancel = actions.cancel;
    _confirm = actions.confirm;
    connect(_cancel, &AppButton::tapped, this, [this] {
        if (!_running)
            Q_EMIT cancelled();
    });
    connect(_confirm, &AppButton::tapped, this, [this] {
        if (!_running)
            Q_EMIT confirmed(_immediately);
    });
    rebuildOptions();
}

EmbedRotatePanel::~EmbedRotatePanel()
{
    // Buttons not yet placed in a panel are still ours.
    if (_cancel && !_cancel->parent())
        delete _cancel.data();
    if (_confirm && !_confirm->parent())
        delete _confirm.data();
}

AppButton* EmbedRotatePanel::cancelButton() const
{
    return _cancel;
}

AppButton* EmbedRotatePanel::confirmButton() const
{
    return _confirm;
}

void EmbedRotatePanel::choose(bool immediately)
{
    if (_running || immediately == _immediately)
        return;
    _immediately = immediately;
    rebuildOptions();
}

void EmbedRotatePanel::setRunning()
{
    _running = true;
    setQuietConfirmBusy({_cancel.data(), _confirm.data()}, true);
}

void EmbedRotatePanel::rebuildOptions()
{
    delete _keep;
    delete _revoke;
    _keep = new SettingsOptionRow(
        {.title = QStringLiteral("Rotate"),
         .description = QStringLiteral("The current secret keeps working for 30 minutes, so you can deploy the new one."),
         .selected = !_immediately},
        _options);
    _keep->setObjectName(QStringLiteral("embed-rotate-keep"));
    _revoke = new SettingsOptionRow({.title = QStringLiteral("Rotate and revoke the current secret now"),
                                     .description = QStringLiteral("Use this if the secret leaked."),
                                     .selected = _immediately},
                                    _options);
    _revoke->setObjectName(QStringLiteral("embed-rotate-now"));
    _options->layout()->addWidget(_keep);
    _options->layout()->addWidget(_revoke);
    // Queued: choosing rebuilds the rows, the tapped one included.
    connect(_keep, &SettingsOptionRow::tapped, this, [this] {
        QMetaObject::invokeMethod(this, [this] { choose(false); }, Qt::QueuedConnection);
    });
    connect(_revoke, &SettingsOptionRow::tapped, this, [this] {
        QMetaObject::invokeMethod(this, [this] { choose(true); }, Qt::QueuedConnection);
    });

    _confirm->setLabel(_immediately ? QStringLiteral("Rotate and revoke now") : QStringLiteral("Rotate"));
    // The quiet confirm's own colours: the accent, or the error colour for the immediate rotation.
    const AppTokens& tokens = currentTokens();
    _confirm->setForegroundColor(tokens.color(_immediately ? ColorRole::Error : ColorRole::Accent));
}

} // namespace tolvik
