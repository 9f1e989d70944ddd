// The demo workspace's video message and the MP4 fixture behind it.
#include "demo_video_seed.h"
#include "demo_audio_seed.h"

#include "api_context.h"
#include "chat/chat_service.h"
#include "dev_backend.h"
#include "json_util.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QtEndian>

namespace tolvik::devbackend {

namespace {

void demoMp4Word(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

} // namespace

QByteArray demoMp4Fixture(quint32 durationMs)
{
    QByteArray ftyp("isom", 4);
    demoMp4Word(ftyp, 0x200);
    ftyp.append("isomiso2mp41", 12);
    QByteArray mvhd;
    demoMp4Word(mvhd, 0);          // version and flags
    demoMp4Word(mvhd, 0);          // created
    demoMp4Word(mvhd, 0);          // modified
    demoMp4Word(mvhd, 1000);       // time scale: milliseconds
    demoMp4Word(mvhd, durationMs); // duration
    demoMp4Word(mvhd, 0x00010000); // rate 1.0
    mvhd.append("\x01\x00", 2);    // volume 1.0
    mvhd.append(QByteArray(10, '\0'));
    for (const quint32 cell : {0x00010000u, 0u, 0u, 0u, 0x00010000u, 0u, 0u, 0u, 0x40000000u})
        demoMp4Word(mvhd, cell); // identity matrix
    mvhd.append(QByteArray(24, '\0'));
    demoMp4Word(mvhd, 1); // next track id
    return demoMp4Box("ftyp", ftyp) + demoMp4Box("moov", demoMp4Box("mvhd", mvhd));
}

void seedDemoVideo(DevBackend& backend, const QString& roomId, const QString& senderId)
{
    const QString name = QStringLiteral("onboarding-walkthrough.mp4");
    const QString path = QStringLiteral("chat_uploads/%1/%2").arg(roomId, name);
    const QByteArray mp4 = demoMp4Fixture(95'000);
    backend.store().putObject(QStringLiteral("documents"), path,
                              StoredObject{senderId, QStringLiteral("video/mp4"), mp4, nowMicros()});
    const Json analysis{{"analysis_status", "complete"},
                        {"attempts", 1},
                        {"summary", "A walk through the new onboarding flow, about a minute and a half."},
                        {"analysis", "Sign-in, workspace choice and the first invitation, one screen each."},
                        {"transcript", "Here is the new sign-in, then we pick the workspace."}};
    backend.chat().send(senderId,
                        Json{{"id", toStd(newUuid())},
                             {"room_id", toStd(roomId)},
                             {"content", "Walkthrough of the new onboarding"},
                             {"message_type", "video"},
                             {"file_url", toStd(path)},
                             {"file_name", toStd(name)},
                             {"file_size", mp4.size()},
                             {"mime_type", "video/mp4"},
                             {"ai_context", {{"input_video", analysis}}}},
                        QString());
}

} // namespace tolvik::devbackend
