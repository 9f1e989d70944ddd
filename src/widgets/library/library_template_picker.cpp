#include "widgets/library/library_template_picker.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {

LibraryTemplateRow::LibraryTemplateRow(LibraryTemplate value, QWidget* parent)
    : AppInteraction(parent), _value(std::move(value))
{
    setObjectName(QStringLiteral("libraryTemplateRow"));
    setAccessibleName(_value.name);
    setFillWidth(true);
}

QSize LibraryTemplateRow::contentSize() const
{
    return {240, 44};
}

void LibraryTemplateRow::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    painter.setRenderHint(QPainter::Antialiasing);
    if (state.hot()) {
        QPainterPath path;
        path.addRoundedRect(box, tokens.radii.medium, tokens.radii.medium);
        painter.fillPath(path, tokens.ink(state.pressed ? 8 : 5));
    }
    const QRectF icon(box.left() + 12, box.center().y() - 10, 20, 20);
    paintAppGlyph(painter, icon, _value.icon, 20, tokens.color(ColorRole::Accent));
    painter.setFont(AppleTypography::bodyStyle().toFont());
    painter.setPen(tokens.ink(90));
    painter.drawText(QRectF(icon.right() + 12, box.top(), box.right() - icon.right() - 24, box.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, _value.name);
}

LibraryTemplateList::LibraryTemplateList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("libraryTemplateList"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (const LibraryTemplate& value : libraryTemplates()) {
        auto* row = new LibraryTemplateRow(value, this);
        connect(row, &AppInteraction::tapped, this, [this, value] { Q_EMIT chosen(value); });
        column->addWidget(row);
        _rows.append(row);
    }
}

QCoro::Task<std::optional<LibraryTemplate>> pickLibraryTemplate(QWidget* context)
{
    PanelBuilder builder = [](PanelRoute& route) -> QWidget* {
        auto* list = new LibraryTemplateList;
        QPointer<PanelRoute> guard(&route);
        QObject::connect(list, &LibraryTemplateList::chosen, list, [guard](const LibraryTemplate& value) {
            if (guard)
                guard->close(std::any(value));
        });
        auto* panel = new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Choose a Template")), list, {}, 360,
                                        0.5, false, true);
        panel->setObjectName(QStringLiteral("libraryTemplatePicker"));
        return panel;
    };
    QCoro::Task<std::optional<LibraryTemplate>> shown = showAdaptivePanel<LibraryTemplate>(context, std::move(builder));
    co_return co_await std::move(shown);
}

} // namespace tolvik
