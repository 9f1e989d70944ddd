#include "widgets/document_editor/doc_child_rows.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace tolvik {
namespace {

constexpr char32_t kResolvedGlyph = 0xE07C; // check-circle
constexpr char32_t kThreadGlyph = 0xE116;   // message-circle
constexpr char32_t kPersonGlyph = 0xE19F;   // user
constexpr char32_t kDocumentGlyph = 0xE0CC; // file-text
constexpr char32_t kTaskGlyph = 0xE16A;     // check-square
constexpr char32_t kMentionGlyph = 0xE04E;  // at-sign

// The list look's leading columns, matching the list rows above: a free column, the icon's
// column, another free column.
constexpr double kListColumn = 20;
constexpr double kSidebarColumn = 12;
constexpr double kGap = 6;

int iconSize(DocChildVariant variant)
{
    return variant == DocChildVariant::sidebar ? 12 : 14;
}

int rowHeight(DocChildVariant variant)
{
    return variant == DocChildVariant::sidebar ? 28 : 32;
}

QFont rowFont(DocChildVariant variant)
{
    return AppleTypography::role(AppleTypography::regular(), variant == DocChildVariant::sidebar ? 12 : 14).toFont();
}

QFont captionFont()
{
    return AppleTypography::role(AppleTypography::regular(), 12).toFont();
}

} // namespace

DocChildIconLook docChildIconLook(bool resolved, const std::optional<QString>& kind)
{
    const AppTokens& tokens = currentTokens();
    if (!kind)
        return resolved ? DocChildIconLook{kResolvedGlyph, tokens.colors.success}
                        : DocChildIconLook{kThreadGlyph, tokens.ink(30)};
    if (*kind == QLatin1String("user"))
        return {kPersonGlyph, tokens.ink(30)};
    if (*kind == QLatin1String("doc") || *kind == QLatin1String("document"))
        return {kDocumentGlyph, tokens.ink(30)};
    if (*kind == QLatin1String("task"))
        return {kTaskGlyph, tokens.ink(30)};
    return {kMentionGlyph, tokens.ink(30)};
}

DocChildIcon::DocChildIcon(bool resolved, std::optional<QString> kind, int size, QWidget* parent)
    : QWidget(parent), _resolved(resolved), _kind(std::move(kind)), _size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DocChildIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const DocChildIconLook shown = look();
    paintAppGlyph(painter, rect(), shown.glyph, _size, shown.color);
}

DocChildRow::DocChildRow(DocChildVariant variant, double indent, bool resolved, std::optional<QString> kind,
                         QString label, bool dimmed, QWidget* parent)
    : AppInteraction(parent)
    , _variant(variant)
    , _indent(indent)
    , _resolved(resolved)
    , _kind(std::move(kind))
    , _label(std::move(label))
    , _dimmed(dimmed)
{
    setObjectName(QStringLiteral("docChildRows.row"));
    setFillWidth(true);
    setShrinkable(true);
    setTouchTarget(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(_label);
    connect(this, &AppInteraction::stateChanged, this, qOverload<>(&QWidget::update));
}

QSize DocChildRow::contentSize() const
{
    return {int(std::ceil(labelBox().left())) + 40, rowHeight(_variant)};
}

QRectF DocChildRow::labelBox() const
{
    const double column = _variant == DocChildVariant::list ? kListColumn : kSidebarColumn;
    const double iconColumn = _variant == DocChildVariant::list ? kListColumn : iconSize(_variant);
    double left = _indent + column + iconColumn + kGap;
    if (_variant == DocChildVariant::list)
        left += kListColumn - kGap;
    return QRectF(left, 0, std::max(0.0, width() - left - 8), height());
}

QRect DocChildRow::iconRect() const
{
    const double column = _variant == DocChildVariant::list ? kListColumn : kSidebarColumn;
    const double iconColumn = _variant == DocChildVariant::list ? kListColumn : iconSize(_variant);
    const int size = iconSize(_variant);
    return QRect(int(std::round(_indent + column + (iconColumn - size) / 2)), (height() - size) / 2, size, size);
}

void DocChildRow::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    if (state.hot())
        painter.fillRect(box, tokens.ink(state.pressed ? 8 : 5));
    // Under the row's own opacity, so a dimmed row's icon fades with its label.
    const DocChildIconLook icon = iconLook();
    paintAppGlyph(painter, iconRect(), icon.glyph, iconSize(_variant), icon.color);
    const QFont font = rowFont(_variant);
    painter.setFont(font);
    painter.setPen(state.hot() ? tokens.ink(90) : tokens.ink(70));
    const QRectF text = labelBox();
    const QString shown = QFontMetricsF(font).elidedText(_label, Qt::ElideRight, text.width());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
}

DocChildRows::DocChildRows(DocChildren children, bool loading, DocChildVariant variant, double indent, QWidget* parent)
    : QWidget(parent), _children(std::move(children)), _loading(loading), _variant(variant), _indent(indent)
{
    setObjectName(QStringLiteral("docChildRows"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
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

void DocChildRows::setIndent(double indent)
{
    if (indent == _indent)
        return;
    _indent = indent;
    rebuild();
}

QString DocChildRows::noteText() const
{
    return _noteLabel ? _noteLabel->text() : QString();
}

bool DocChildRows::noteSpins() const
{
    return _noteSpinner != nullptr;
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
    _noteLabel = nullptr;
    _noteSpinner = nullptr;
    if (_children.isEmpty()) {
        _note = new QWidget(this);
        _note->setObjectName(QStringLiteral("docChildRows.note"));
        _note->setFixedHeight(rowHeight(_variant));
        auto* line = new QHBoxLayout(_note);
        line->setContentsMargins(int(std::round(_indent)), 0, 0, 0);
        line->setSpacing(6);
        if (_loading) {
            _noteSpinner = new AppSpinner(AppSpinnerSize::xs, _note);
            line->addWidget(_noteSpinner);
        }
        _noteLabel = new ThemedLabel(_loading ? loadingText() : emptyText(), &captionFont,
                                     [] { return currentTokens().ink(40); }, _note);
        line->addWidget(_noteLabel, 1);
        column->addWidget(_note);
        return;
    }
    for (const DocChildThread& thread : _children.threads) {
        auto* row = new DocChildRow(_variant, _indent, thread.resolved, std::nullopt, thread.label, thread.resolved, this);
        DocChild chosen;
        chosen.threadId = thread.threadId;
        connect(row, &AppInteraction::tapped, this, [this, chosen] { Q_EMIT childChosen(chosen); });
        column->addWidget(row);
        _rows.append(row);
    }
    for (const DocLinkedEntity& mention : _children.entities) {
        auto* row = new DocChildRow(_variant, _indent, false, mention.type, QLatin1Char('@') + mention.label, false, this);
        DocChild chosen;
        chosen.mentionId = mention.id;
        chosen.mentionType = mention.type;
        connect(row, &AppInteraction::tapped, this, [this, chosen] { Q_EMIT childChosen(chosen); });
        column->addWidget(row);
        _rows.append(row);
    }
}

} // namespace tolvik
