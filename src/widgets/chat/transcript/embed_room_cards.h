#pragma once

#include "models/chat/rooms/embed_room_records.h"
#include "models/chat/messages/message_metadata_records.h"

#include <QString>
#include <QWidget>

#include <functional>

class QPaintEvent;

namespace tolvik {

// The row text of a memory file: the company's name ("The company" when the
// room facts name none) for a company file, else "This room".
QString embedMemoryLabel(const EmbedMemoryFile& file, const EmbedRoomInfo& info);
// A record's label, else its id.
QString embedRecordTitle(const EmbedThreadRecord& record);

// An offer the assistant made to a website visitor, under the message that
// carries it: title, labelled fields and a note. No actions.
class EmbedOfferCard : public QWidget
{
public:
    explicit EmbedOfferCard(EmbedOffer offer, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The strip above an embed thread naming the record it is about and its status.
class EmbedRecordStrip : public QWidget
{
public:
    explicit EmbedRecordStrip(EmbedThreadRecord record, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// "What Wendo remembers": one row per memory file of an embed room; a tap
// opens the file's document beside the chat through `openDocument`.
class EmbedMemorySection : public QWidget
{
public:
    EmbedMemorySection(const EmbedRoomInfo& info, std::function<void(const QString& documentId)> openDocument,
                       QWidget* parent = nullptr);
};

} // namespace tolvik
