#include "screens/settings/full_screen_call_permission_row.h"

#include "utils/async/spawn.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolvik {

FullScreenCallPermissionRow::FullScreenCallPermissionRow(Options options, QWidget* parent)
    : QWidget(parent), _options(std::move(options))
{
    setObjectName(QStringLiteral("full-screen-call-permission-row"));
    if (!_options.resolve || !_options.openSettings)
        throw std::invalid_argument("FullScreenCallPermissionRow needs resolve and openSettings");

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(new SettingsText(QStringLiteral("Show incoming calls on the lock screen"), SettingsText::Role::body,
                                      {}, this));
    auto* note = new SettingsText(QStringLiteral("Calls arrive as a notification instead of a full-screen ring. They still ring."),
                                  SettingsText::Role::caption, {}, this);
    note->setWordWrap(true);
    texts->addWidget(note);
    row->addLayout(texts, 1);
    _open = new AppButton(QStringLiteral("Open settings"), this);
    _open->setObjectName(QStringLiteral("full-screen-call-open-settings"));
    _open->setVariant(AppButtonVariant::outline);
    row->addWidget(_open, 0, Qt::AlignVCenter);
    connect(_open, &AppButton::tapped, this, [this] { spawn(_options.openSettings(), "opening the full-screen call settings"); });

    setVisible(false);
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refresh();
        });
    }
    refresh();
}

FullScreenCallPermissionRow::~FullScreenCallPermissionRow() = default;

void FullScreenCallPermissionRow::refresh()
{
    spawn(read(), "reading the full-screen call permission");
}

QCoro::Task<void> FullScreenCallPermissionRow::read()
{
    QPointer<FullScreenCallPermissionRow> self(this);
    const int id = ++_readId;
    FullScreenCallPermission permission = FullScreenCallPermission::unknown;
    try {
        permission = co_await _options.resolve();
    } catch (...) {
        permission = FullScreenCallPermission::unknown;
    }
    // Only the newest read decides; an older answer may arrive last.
    if (!self || id != self->_readId)
        co_return;
    self->_permission = permission;
    self->setVisible(permission == FullScreenCallPermission::denied);
}

} // namespace tolvik
