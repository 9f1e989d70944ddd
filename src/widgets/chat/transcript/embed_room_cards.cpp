#include "widgets/chat/transcript/embed_room_cards.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/threads/thread_row.h"
#include "widgets/chat/threads/thread_row_parts.h"
#include "widgets/display/collapsible_section.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/text/themed_label.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kEmbedRecordGlyph = 0xE0AD; // database: the record kind's glyph of thread rows
constexpr char32_t kEmbedMemoryGlyph = 0xE3C6; // brain

QFont embedCaptionFont()
{
    return AppleTypography::captionStyle().toFont();
}

ThemedLabel* embedCardText(const QString& text, const QString& key, std::function<QFont()> font, InkStep ink)
{
    auto* label = new ThemedLabel(text, std::move(font), [ink] { return currentTokens().ink(ink); });
    label->setObjectName(key);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// One line of caption text cut with an ellipsis at the width it gets.
class EmbedElidedLine : public QWidget
{
public:
    EmbedElidedLine(QString text, InkStep ink, const QString& key, QWidget* parent = nullptr)
        : QWidget(parent), _text(std::move(text)), _ink(ink)
    {
        setObjectName(key);
        setAccessibleName(_text);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    const QString& text() const { return _text; }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(embedCaptionFont());
        return {int(std::ceil(metrics.horizontalAdvance(_text))), int(std::ceil(metrics.height()))};
    }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QFont font = embedCaptionFont();
        painter.setFont(font);
        painter.setPen(currentTokens().ink(_ink));
        const QString shown = QFontMetricsF(font).elidedText(_text, Qt::ElideRight, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

private:
    QString _text;
    InkStep _ink;
};

// A small icon-font glyph in a fixed box.
class EmbedGlyph : public QWidget
{
public:
    EmbedGlyph(char32_t glyph, InkStep ink, int size, QWidget* parent = nullptr)
        : QWidget(parent), _glyph(glyph), _ink(ink), _size(size)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintAppGlyph(painter, rect(), _glyph, _size, currentTokens().ink(_ink));
    }

private:
    char32_t _glyph;
    InkStep _ink;
    int _size;
};

} // namespace

QString embedMemoryLabel(const EmbedMemoryFile& file, const EmbedRoomInfo& info)
{
    if (!file.isCompany())
        return QStringLiteral("This room");
    return info.companyName && !info.companyName->isEmpty() ? *info.companyName : QStringLiteral("The company");
}

QString embedRecordTitle(const EmbedThreadRecord& record)
{
    return record.label ? *record.label : record.id;
}

// --- EmbedOfferCard ---------------------------------------------------------

EmbedOfferCard::EmbedOfferCard(EmbedOffer offer, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("embed_offer_card"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(0);

    auto* title = embedCardText(offer.title, QStringLiteral("embed_offer_title"),
                                [] {
                                    TextStyle style = AppleTypography::captionStyle();
                                    style.size = 12;
                                    QFont font = style.toFont();
                                    font.setWeight(QFont::DemiBold);
                                    return font;
                                },
                                InkStep::ink90);
    title->setWordWrap(true);
    title->setAccessibleDescription(QStringLiteral("heading"));
    column->addWidget(title);

    if (!offer.fields.isEmpty()) {
        column->addSpacing(8);
        auto* table = new QGridLayout;
        table->setContentsMargins(0, 0, 0, 0);
        table->setHorizontalSpacing(12);
        table->setVerticalSpacing(4);
        int row = 0;
        for (const auto& [fieldLabel, fieldValue] : offer.fields) {
            auto* label = embedCardText(fieldLabel, QStringLiteral("embed_offer_label"), embedCaptionFont, InkStep::ink50);
            auto* value = embedCardText(fieldValue, QStringLiteral("embed_offer_value"), embedCaptionFont, InkStep::ink80);
            value->setWordWrap(true);
            table->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignTop);
            table->addWidget(value, row, 1, Qt::AlignTop);
            ++row;
        }
        table->setColumnStretch(1, 1);
        column->addLayout(table);
    }
    if (offer.note) {
        column->addSpacing(8);
        auto* note = embedCardText(*offer.note, QStringLiteral("embed_offer_note"), embedCaptionFont, InkStep::ink50);
        note->setWordWrap(true);
        column->addWidget(note);
    }
}

void EmbedOfferCard::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(tokens.ink(InkStep::ink10), 1));
    painter.setBrush(tokens.ink(InkStep::ink05));
    painter.drawRoundedRect(box, tokens.radii.medium, tokens.radii.medium);
}

// --- EmbedRecordStrip -------------------------------------------------------

EmbedRecordStrip::EmbedRecordStrip(EmbedThreadRecord record, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("embed_record_strip"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(6);
    row->addWidget(new EmbedGlyph(kEmbedRecordGlyph, InkStep::ink40, 14));
    row->addWidget(new EmbedElidedLine(embedRecordTitle(record), InkStep::ink70, QStringLiteral("embed_record_title")));
    if (const std::optional<ThreadRowChip> chip = recordChip(record.status)) {
        row->addWidget(embedCardText(QStringLiteral("·"), QStringLiteral("embed_record_separator"), embedCaptionFont,
                                     InkStep::ink40));
        auto* label = new ThreadChipLabel(*chip, 10);
        label->setObjectName(QStringLiteral("embed_record_chip"));
        row->addWidget(label);
    }
    row->addStretch(1);
}

void EmbedRecordStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QPen(currentTokens().ink(InkStep::ink08), 1));
    painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

// --- EmbedMemorySection -----------------------------------------------------

EmbedMemorySection::EmbedMemorySection(const EmbedRoomInfo& info,
                                       std::function<void(const QString& documentId)> openDocument, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("embed_memory_section"));
    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const QList<EmbedMemoryFile> files = info.memoryPaths.value_or(QList<EmbedMemoryFile>{});
    for (const EmbedMemoryFile& file : files) {
        auto* press = new Pressable;
        press->setObjectName(QStringLiteral("embed_memory_") + file.documentId);
        press->setPaint([](QPainter& painter, const QRectF& box, const AppInteractionState& state) {
            if (state.hot())
                painter.fillRect(box, currentTokens().ink(InkStep::ink05));
        });
        auto* content = new QWidget;
        auto* line = new QHBoxLayout(content);
        line->setContentsMargins(12, 6, 12, 6);
        line->setSpacing(8);
        line->addWidget(new EmbedGlyph(kEmbedMemoryGlyph, InkStep::ink30, 14));
        line->addWidget(new EmbedElidedLine(embedMemoryLabel(file, info), InkStep::ink60,
                                            QStringLiteral("embed_memory_label")),
                        1);
        press->setContent(content);
        const QString documentId = file.documentId;
        QObject::connect(press, &Pressable::tapped, press, [openDocument, documentId] {
            if (openDocument)
                openDocument(documentId);
        });
        rows->addWidget(press);
    }
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Open: the section is short and is why the panel shows it.
    outer->addWidget(new CollapsibleSection(QStringLiteral("What Wendo remembers"), std::nullopt, true, body));
}

} // namespace tolvik
