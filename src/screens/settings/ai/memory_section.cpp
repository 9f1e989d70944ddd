#include "screens/settings/ai/memory_section.h"

#include "core/theme/app_tokens.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/settings/settings_card.h"
#include "widgets/settings/settings_row.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {

namespace {
constexpr char32_t kMemorySectionGlyph = 0xE3C6; // brain
constexpr int kMemorySectionMaxWidth = 640;
} // namespace

MemorySection::MemorySection(StateContainer& state, std::function<void(const QString&)> go, QWidget* parent)
    : QWidget(parent), _go(std::move(go))
{
    setObjectName(QStringLiteral("memory-section"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(16, 16, 16, floatingComposerClearance(parent ? parent->window()->width() : 1024));
    auto* holder = new QWidget(page);
    holder->setMaximumWidth(kMemorySectionMaxWidth);
    centre->addWidget(holder, 1, Qt::AlignTop);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);

    _row = new QWidget(holder);
    auto* line = new QHBoxLayout(_row);
    line->setContentsMargins(16, 14, 16, 14);
    line->setSpacing(12);
    line->addWidget(new SettingsRowIcon(kMemorySectionGlyph, _row), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto* title = new SettingsText(QStringLiteral("Memory documents"), SettingsText::Role::body, {}, _row);
    title->setWeight(500);
    texts->addWidget(title);
    auto* explanation = new SettingsText(
        QStringLiteral("Wendo's memory lives in Library › Memories as ordinary documents: one for the workspace, "
                       "each team, project, room and agent, and one about you. Every line links to the message it "
                       "came from, and editing a line changes what the next run knows."),
        SettingsText::Role::caption, {}, _row);
    explanation->setObjectName(QStringLiteral("memory-explanation"));
    explanation->setWordWrap(true);
    texts->addWidget(explanation);
    line->addLayout(texts, 1);
    column->addWidget(new SettingsCard(_row, holder));
    column->addStretch(1);
    scroll->setWidget(page);
    outer->addWidget(scroll);

    listen(
        state.read(activeWorkspaceTeamIdProvider), this,
        [this](const std::optional<QString>& teamId) { showWorkspace(teamId.has_value()); }, true);
}

MemorySection::~MemorySection() = default;

void MemorySection::showWorkspace(bool known)
{
    if (known == (_open != nullptr))
        return;
    if (!known) {
        delete _open;
        _open = nullptr;
        return;
    }
    _open = new AppButton(QStringLiteral("Open"), _row);
    _open->setObjectName(QStringLiteral("memory-documents-open"));
    _open->setVariant(AppButtonVariant::outline);
    _open->setSize(AppButtonSize::sm);
    connect(_open, &AppInteraction::tapped, this, [this] {
        if (_go)
            _go(QStringLiteral("/documents"));
    });
    static_cast<QHBoxLayout*>(_row->layout())->addWidget(_open, 0, Qt::AlignVCenter);
    _open->show();
}

} // namespace tolvik
