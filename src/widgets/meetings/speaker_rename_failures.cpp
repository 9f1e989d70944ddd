#include "widgets/meetings/speaker_rename_failures.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/layout/layout_items.h"
#include "widgets/ui/controls/app_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvik {

SpeakerRenameFailures::SpeakerRenameFailures(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("speakerRenameFailures"));
    _rows = new QVBoxLayout(this);
    _rows->setContentsMargins(12, 4, 12, 4);
    _rows->setSpacing(4);
    setVisible(false);
}

void SpeakerRenameFailures::setFailures(const QList<SpeakerRenameFailure>& failures)
{
    if (failures == _failures)
        return;
    _failures = failures;
    clearLayoutLater(_rows);
    for (const SpeakerRenameFailure& failure : _failures) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("rename-failure-") + failure.key);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* text = new QLabel(failure.text, row);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setFont(AppleTypography::captionStyle().toFont());
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::Error));
        text->setPalette(palette);
        line->addWidget(text, 1);
        if (failure.canMerge) {
            auto* merge = new AppButton(QStringLiteral("Merge"), row);
            merge->setObjectName(QStringLiteral("merge-speaker-") + failure.key);
            merge->setVariant(AppButtonVariant::outline);
            merge->setSize(AppButtonSize::xs);
            const QString key = failure.key;
            connect(merge, &AppInteraction::tapped, this, [this, key] { Q_EMIT mergeRequested(key); });
            line->addWidget(merge);
        }
        _rows->addWidget(row);
    }
    setVisible(!_failures.isEmpty());
}

} // namespace tolvik
