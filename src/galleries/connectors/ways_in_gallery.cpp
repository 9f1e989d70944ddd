#include "galleries/connectors/ways_in_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "widgets/chat/ways_in/form_source_editor.h"
#include "widgets/common/overlay_host.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"

#include <QPainter>

namespace tolvik {

WaysInFormEditorGallery::WaysInFormEditorGallery(QString look, QWidget* parent) : QWidget(parent), _look(std::move(look))
{
    setObjectName(QStringLiteral("ways-in-form-editor-gallery"));
    resize(900, 760);
    new OverlayHost(this); // where the panel opens
}

void WaysInFormEditorGallery::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_opened)
        return;
    _opened = true;
    const QString look = _look;
    openAdaptivePanel(this, [look](PanelRoute& route) {
        FormSaveAction save = [](SourceFormSettings) -> QCoro::Task<bool> { co_return false; };
        FormErrorReader error = [] { return std::optional<QString>(QStringLiteral("Only room admins can edit this form.")); };
        QWidget* panel = buildFormSourceEditorPanel(route, error, defaultFormSettings(QStringLiteral("Sales form")), save);
        auto* editor = dynamic_cast<FormSourceEditor*>(panel->findChild<QWidget*>(QStringLiteral("formSourceEditor")));
        if (editor && look == QLatin1String("invalid"))
            editor->addField();
        if (editor && look == QLatin1String("refused"))
            spawn(editor->save(), "gallery form save");
        return panel;
    });
}

void WaysInFormEditorGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
}

} // namespace tolvik
