#pragma once

#include "providers/chat/composer/composer_attachments.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace tolvik::test {

// The composer's dialogs for tests that only read its snack bars: every pick
// and question is declined.
class SnackRecordingAttachmentUi final : public ComposerAttachmentUi
{
public:
    void showSnack(ComposerSnack snack) override { texts.append(snack.text); }
    QCoro::Task<bool> confirmLargeUpload(QString, QString, QString) override { co_return false; }
    QCoro::Task<QList<QUrl>> pickPhotosAndVideos() override { co_return {}; }
    QCoro::Task<std::optional<QUrl>> pickDocument() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> chooseCameraMode() override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> takeCameraPhoto() override { co_return std::nullopt; }

    QStringList texts;
};

} // namespace tolvik::test
