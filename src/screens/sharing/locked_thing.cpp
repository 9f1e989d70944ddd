#include "screens/sharing/locked_thing.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/sharing/share_summary.h"
#include "providers/sharing/access_asks.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/display/clamped_text.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/glyph_label.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kLockedThingLockGlyph = 0xE10B;

ClampedText* lockedThingCaption(const QString& text, std::function<QColor()> color, QWidget* parent)
{
    return new ClampedText(text, [] { return AppleTypography::captionStyle().toFont(); }, std::move(color), 2, parent);
}

} // namespace

AskForAccess::AskForAccess(StateContainer& container, ResourceType resourceType, QString resourceId, QWidget* parent)
    : QWidget(parent), _container(&container), _resourceType(resourceType), _resourceId(std::move(resourceId)),
      _key(accessAskKey(_resourceType, _resourceId))
{
    setObjectName(QStringLiteral("ask-for-access"));
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(4);
    const QString key = _key;
    listen(select(container.read(accessAsksProvider),
                  [key](const QMap<QString, AskState>& asks) -> std::optional<AskState> {
                      const auto found = asks.constFind(key);
                      return found == asks.constEnd() ? std::nullopt : std::optional<AskState>(*found);
                  }),
           this, [this](const std::optional<AskState>&) { render(); });
    render();
}

QString AskForAccess::askedText() const
{
    return _asked ? _asked->text() : QString();
}

void AskForAccess::render()
{
    if (!_container)
        return;
    while (QLayoutItem* item = _row->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    _button = nullptr;
    _asked = nullptr;
    _failure = nullptr;
    const std::optional<AskState> entry = _container->read(accessAsksProvider).entry(_key);
    if (entry && entry->kind == AskState::Kind::Asked && entry->result) {
        _asked = lockedThingCaption(askedLine(*entry->result), [] { return currentTokens().ink(InkStep::ink50); }, this);
        _asked->setObjectName(QStringLiteral("asked-") + _key);
        _asked->setAccessibleName(_asked->text());
        _row->addWidget(_asked, 1);
        // A live region: screen readers announce the answer.
        QAccessibleEvent shown(_asked, QAccessible::Alert);
        QAccessible::updateAccessibility(&shown);
        return;
    }
    const bool failed = entry && entry->kind == AskState::Kind::Failed;
    if (failed) {
        _failure = lockedThingCaption(QStringLiteral("Couldn't ask."),
                                      [] { return currentTokens().colors.destructive; }, this);
        _failure->setObjectName(QStringLiteral("ask-failed-") + _key);
        _row->addWidget(_failure, 0, Qt::AlignVCenter);
    }
    _button = new AppButton(failed ? QStringLiteral("Try again") : QStringLiteral("Ask for access"), this);
    _button->setObjectName(QStringLiteral("ask-for-access-") + _key);
    _button->setVariant(AppButtonVariant::outline);
    _button->setSize(AppButtonSize::xs);
    _button->setLoading(entry && entry->kind == AskState::Kind::Asking);
    connect(_button, &AppInteraction::tapped, this, [this] { spawn(ask(), "ask for access"); });
    _row->addWidget(_button, 0, Qt::AlignVCenter);
    _row->addStretch(1);
}

QCoro::Task<void> AskForAccess::ask()
{
    if (!_container)
        co_return;
    AccessAsksNotifier& asks = _container->read(accessAsksProvider);
    co_await asks.ask(_resourceType, _resourceId);
}

LockedThingRow::LockedThingRow(StateContainer& container, ResourceType resourceType, QString resourceId,
                               QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("locked-") + accessAskKey(resourceType, resourceId));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    const auto ink50 = [] { return currentTokens().ink(InkStep::ink50); };
    line->addWidget(new GlyphLabel(kLockedThingLockGlyph, 14, ink50, this), 0, Qt::AlignVCenter);
    const QString what = resourceType == ResourceType::Task ? QStringLiteral("Task") : QStringLiteral("Document");
    auto* text = lockedThingCaption(what + QStringLiteral(" · you can't open this yet"), ink50, this);
    text->setObjectName(QStringLiteral("locked-thing-text"));
    line->addWidget(text, 1, Qt::AlignVCenter);
    column->addLayout(line);
    _ask = new AskForAccess(container, resourceType, std::move(resourceId), this);
    column->addWidget(_ask);
}

QCoro::Task<void> showLockedThing(QWidget* context, StateContainer& container, QString resourceId,
                                  ResourceType resourceType)
{
    QPointer<StateContainer> window = &container;
    PanelBuilder builder = [window, resourceId, resourceType](PanelRoute&) -> QWidget* {
        auto* body = new QWidget;
        auto* pad = new QVBoxLayout(body);
        pad->setContentsMargins(16, 16, 16, 16);
        if (window)
            pad->addWidget(new LockedThingRow(*window, resourceType, resourceId, body));
        auto* panel = new AdaptivePanel(nullptr, body, {}, 360, 0, false, true);
        panel->setObjectName(QStringLiteral("locked-thing-panel"));
        return panel;
    };
    QCoro::Task<std::optional<bool>> shown = showAdaptivePanel<bool>(context, std::move(builder));
    co_await shown;
}

} // namespace tolvik
