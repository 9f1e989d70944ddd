#include "widgets/document_editor/doc_child_rows.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {
namespace {

QFont docChildRowsFont(DocChildVariant variant)
{
    return AppleTypography::role(AppleTypography::regular(), variant == DocChildVariant::sidebar ? 12 : 14).toFont();
}

} // namespace

DocChildRows::DocChildRows(DocChildren children, bool loading, DocChildVariant variant, double indent, QWidget* parent)
    : QWidget(parent), _children(std::move(children)), _loading(loading), _variant(variant), _indent(indent)
{
    setObjectName(QStringLiteral("docChildRows"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(int(std::round(_indent)), 0, 0, 0);
    column->setSpacing(0);
    rebuild();
}

void DocChildRows::setChildren(DocChildren children, bool loading)
{
    if (children == _children && loading == _loading)
        return;
    _children = std::move(children);
    _loading = loading;
    rebuild();
}

QString DocChildRows::noteText() const
{
    return _note ? _note->text() : QString();
}

void DocChildRows::rebuild()
{
    QLayout* column = layout();
    while (QLayoutItem* item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    _rows.clear();
    _note = nullptr;
    const int rowHeight = _variant == DocChildVariant::sidebar ? 28 : 32;
    const DocChildVariant variant = _variant;
    if (_children.isEmpty()) {
        _note = new ThemedLabel(
            _loading ? loadingText() : emptyText(), [variant] { return docChildRowsFont(variant); },
            [] { return currentTokens().ink(40); }, this);
        _note->setObjectName(QStringLiteral("docChildRows.note"));
        _note->setFixedHeight(rowHeight);
        column->addWidget(_note);
        return;
    }
    QList<DocChild> shown;
    for (const DocLinkedEntity& entity : _children.entities)
        shown.append({DocChild::Kind::entity, entity.id, entity.label});
    for (const DocChildThread& thread : _children.threads)
        shown.append({DocChild::Kind::thread, thread.roomId, thread.label});
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const DocChild child = shown[i];
        const bool resolved = child.kind == DocChild::Kind::thread
            && _children.threads[i - _children.entities.size()].resolved;
        auto* row = new Pressable(this);
        row->setObjectName(QStringLiteral("docChildRows.row"));
        row->setFixedHeight(rowHeight);
        row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* label = new ThemedLabel(
            child.label, [variant] { return docChildRowsFont(variant); },
            [resolved] { return currentTokens().ink(resolved ? 40 : 70); });
        label->setTextFormat(Qt::PlainText);
        row->setContent(label);
        row->setAccessibleName(child.label);
        connect(row, &AppInteraction::tapped, this, [this, child] { Q_EMIT childChosen(child); });
        column->addWidget(row);
        _rows.append(row);
    }
}

} // namespace tolvik
