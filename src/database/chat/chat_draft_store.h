#pragma once

#include <qcoro/qcorotask.h>

#include <QMap>
#include <QString>

#include <optional>

namespace tolvik {

class ChatCacheFile;

// The composer's unsent text per room ("chat_drafts").
class ChatDraftStore
{
public:
    explicit ChatDraftStore(ChatCacheFile& file);

    struct Draft
    {
        std::optional<QString> draftText;
        std::optional<QString> replyToId;
        std::optional<QString> draftAttachments;
        std::optional<QString> draftMentions;
    };
    // Every save writes all columns: what is left out is no longer part of the draft.
    [[nodiscard]] QCoro::Task<void> saveDraft(QString chatId, QString text, std::optional<QString> replyToId = std::nullopt,
                                              std::optional<QString> attachmentsJson = std::nullopt,
                                              std::optional<QString> mentionsJson = std::nullopt);
    [[nodiscard]] QCoro::Task<std::optional<Draft>> getDraft(QString chatId);
    [[nodiscard]] QCoro::Task<void> deleteDraft(QString chatId);
    // As saveDraft and deleteDraft (a failure is logged and swallowed there), but a write that
    // fails is passed on, for a caller that tells the user and writes again.
    [[nodiscard]] QCoro::Task<void> saveDraftOrFail(QString chatId, QString text, std::optional<QString> replyToId,
                                                    std::optional<QString> attachmentsJson,
                                                    std::optional<QString> mentionsJson);
    [[nodiscard]] QCoro::Task<void> deleteDraftOrFail(QString chatId);
    // Every draft: text and attachments (mentions and reply left empty).
    [[nodiscard]] QCoro::Task<QMap<QString, Draft>> getAllDraftsWithAttachments();

private:
    ChatCacheFile& _file;
};

} // namespace tolvik
