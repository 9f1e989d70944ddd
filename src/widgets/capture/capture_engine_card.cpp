#include "widgets/capture/capture_engine_card.h"

#include "widgets/settings/settings_card.h"

#include <QVBoxLayout>

namespace tolvik {

CaptureEngineCard::CaptureEngineCard(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("capture-engine-card"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(settingsNoteCard(QStringLiteral("Screen and audio capture is not available in this build yet."), this));
}

} // namespace tolvik
