#include "widgets/document_editor/document_page_banners.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/display/source_label.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tolvik {

namespace {

constexpr char32_t kReadOnlyGlyph = 0xE10B;     // lock
constexpr char32_t kSaveCopyGlyph = 0xE14D;     // save
constexpr char32_t kOpenCopyGlyph = 0xE0B9;     // external-link
constexpr char32_t kSourceRefreshGlyph = 0xE145; // refresh-cw
constexpr char32_t kDuplicateGlyph = 0xE09E;    // copy

AppIconButton* pageBannerIcon(char32_t glyph, QWidget* parent)
{
    auto* icon = new AppIconButton(glyph, QString(), parent);
    icon->setInteractionEnabled(false);
    icon->setBoxSize(20);
    icon->setIconSize(14);
    return icon;
}

} // namespace

DocumentPageStrip::DocumentPageStrip(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void DocumentPageStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const AppTokens& tokens = currentTokens();
    QColor ground = AppleColors::createColorScheme(QStringLiteral("me"), tokens.brightness).surfaceContainerHighest;
    ground.setAlphaF(ground.alphaF() * 0.5);
    painter.fillRect(rect(), ground);
}

DocumentReadOnlyBanner::DocumentReadOnlyBanner(QWidget* parent) : DocumentPageStrip(parent)
{
    setObjectName(QStringLiteral("document-read-only-banner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 12, 6);
    row->setSpacing(8);
    row->addWidget(pageBannerIcon(kReadOnlyGlyph, this));
    const TextStyle style = AppleTypography::role(AppleTypography::regular(), 13);
    auto* text = new ThemedLabel(kText, [style] { return style.toFont(); },
                                 [] { return currentTokens().ink(InkStep::ink70); }, this);
    text->setObjectName(QStringLiteral("document-read-only-text"));
    text->setTextFormat(Qt::PlainText);
    row->addWidget(text, 1);
    _action = new AppButton(kSave, this);
    _action->setObjectName(QStringLiteral("document-read-only-action"));
    _action->setVariant(AppButtonVariant::ghost);
    _action->setSize(AppButtonSize::sm);
    connect(_action, &AppInteraction::tapped, this, [this] {
        if (!_saving)
            Q_EMIT actionRequested();
    });
    row->addWidget(_action);
    setState(false, false);
}

void DocumentReadOnlyBanner::setState(bool hasCopy, bool saving)
{
    _hasCopy = hasCopy;
    _saving = saving;
    _action->setLabel(hasCopy ? kOpenCopy : kSave);
    _action->setIcon(hasCopy ? kOpenCopyGlyph : kSaveCopyGlyph);
    _action->setLoading(saving);
    _action->setInteractionEnabled(!saving);
}

QString documentSourceBarText(const QString& sourceKey, bool gone)
{
    if (gone)
        return QStringLiteral("Removed from ") + sourceProductName(sourceKey) + QStringLiteral(". This copy is in the trash.");
    return QStringLiteral("Read-only copy");
}

QString documentVendorPageText()
{
    return QStringLiteral("Changes here are written to this page in ") + sourceProductName(QStringLiteral("notion"))
           + QStringLiteral(", and changes there appear here.");
}

DocumentSourceBar::DocumentSourceBar(DocumentSourceBarInputs inputs, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("document-source-bar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    rebuild();
}

void DocumentSourceBar::setInputs(const DocumentSourceBarInputs& inputs)
{
    if (inputs == _inputs)
        return;
    const bool sameParts = inputs.sourceKey == _inputs.sourceKey && inputs.externalUrl == _inputs.externalUrl
                           && inputs.gone == _inputs.gone && inputs.canRefresh == _inputs.canRefresh
                           && inputs.refreshLabel == _inputs.refreshLabel;
    _inputs = inputs;
    if (sameParts && _refresh) {
        _refresh->setLoading(_inputs.refreshing);
        _refresh->setInteractionEnabled(!_inputs.refreshing);
        return;
    }
    rebuild();
}

QString DocumentSourceBar::refreshTooltip() const
{
    return _refresh && _refresh->parentWidget() ? _refresh->parentWidget()->toolTip() : QString();
}

QString DocumentSourceBar::noteText() const
{
    return documentSourceBarText(_inputs.sourceKey, _inputs.gone);
}

void DocumentSourceBar::rebuild()
{
    // The label is built whole from its parts, so a change of parts makes a new one.
    delete _label;
    _label = nullptr;
    _refresh = nullptr;
    QList<QWidget*> trailing;
    if (_inputs.canRefresh && !_inputs.gone) {
        // The button keeps its label; its hover text is its holder's.
        auto* holder = new QWidget;
        holder->setObjectName(QStringLiteral("document-source-refresh-holder"));
        holder->setToolTip(_inputs.refreshLabel);
        auto* box = new QHBoxLayout(holder);
        box->setContentsMargins(0, 0, 0, 0);
        _refresh = new AppButton(QStringLiteral("Refresh"), holder);
        box->addWidget(_refresh);
        _refresh->setObjectName(QStringLiteral("document-source-refresh"));
        _refresh->setVariant(AppButtonVariant::secondary);
        _refresh->setSize(AppButtonSize::xs);
        _refresh->setIcon(kSourceRefreshGlyph);
        _refresh->setTooltip(_inputs.refreshLabel);
        _refresh->setLoading(_inputs.refreshing);
        _refresh->setInteractionEnabled(!_inputs.refreshing);
        connect(_refresh, &AppInteraction::tapped, this, [this] {
            if (!_inputs.refreshing)
                Q_EMIT refreshRequested();
        });
        trailing.append(holder);
    }
    const QString url = _inputs.gone ? QString() : _inputs.externalUrl;
    _label = new SourceLabel(_inputs.sourceKey, QString(), url, SourceLabelVariant::bar, noteText(), trailing,
                             _inputs.gone, this);
    _label->setObjectName(QStringLiteral("document-source-label"));
    layout()->addWidget(_label);
}

QString duplicateBannerMatchText(const QString& title, bool archived)
{
    return QStringLiteral("Looks like \u201C") + title + QStringLiteral("\u201D already exists")
           + (archived ? QStringLiteral(" (archived)") : QString()) + QStringLiteral(".");
}

DuplicateBannerView::DuplicateBannerView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("document-duplicate-banner"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(8);
    row->addWidget(pageBannerIcon(kDuplicateGlyph, this));
    const TextStyle style = AppleTypography::role(AppleTypography::regular(), 12);
    _text = new ThemedLabel(QString(), [style] { return style.toFont(); },
                            [] { return currentTokens().ink(InkStep::ink70); }, this);
    _text->setObjectName(QStringLiteral("document-duplicate-text"));
    _text->setTextFormat(Qt::PlainText);
    _text->setWordWrap(true);
    row->addWidget(_text, 1);
    auto button = [this, row](const QString& label, const char* name, AppButtonVariant variant, AppButtonSize size) {
        auto* b = new AppButton(label, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setVariant(variant);
        b->setSize(size);
        row->addWidget(b, 0, Qt::AlignVCenter);
        return b;
    };
    _open = button(QStringLiteral("Open"), "document-duplicate-open", AppButtonVariant::ghost, AppButtonSize::sm);
    _merge = button(QStringLiteral("Merge"), "document-duplicate-merge", AppButtonVariant::outline, AppButtonSize::md);
    _keepBoth =
        button(QStringLiteral("Keep both"), "document-duplicate-keep-both", AppButtonVariant::ghost, AppButtonSize::sm);
    _openMerged =
        button(QStringLiteral("Open it"), "document-duplicate-open-merged", AppButtonVariant::outline, AppButtonSize::sm);
    connect(_open, &AppInteraction::tapped, this, &DuplicateBannerView::openRequested);
    connect(_merge, &AppInteraction::tapped, this, [this] {
        if (!_look.merging)
            Q_EMIT mergeRequested();
    });
    connect(_keepBoth, &AppInteraction::tapped, this, [this] {
        if (!_look.merging)
            Q_EMIT keepBothRequested();
    });
    connect(_openMerged, &AppInteraction::tapped, this, &DuplicateBannerView::openMergedRequested);
    setLook({});
}

void DuplicateBannerView::setLook(const DuplicateBannerLook& look)
{
    _look = look;
    const bool merged = look.mergedInto;
    const bool match = !merged && look.matchTitle.has_value();
    _text->setText(text());
    _open->setVisible(match);
    _merge->setVisible(match);
    _keepBoth->setVisible(match);
    _openMerged->setVisible(merged);
    _merge->setLoading(look.merging);
    _merge->setInteractionEnabled(!look.merging);
    _keepBoth->setInteractionEnabled(!look.merging);
    // Nothing to say: no space taken.
    setVisible(merged || match);
}

QString DuplicateBannerView::text() const
{
    if (_look.mergedInto)
        return kMergedText;
    if (_look.matchTitle)
        return duplicateBannerMatchText(*_look.matchTitle, _look.matchArchived);
    return {};
}

void DuplicateBannerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().ink(InkStep::ink05));
}

} // namespace tolvik
