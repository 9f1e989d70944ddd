#include "app_bootstrap/media_module/media_module.h"

#include "app_bootstrap/startup/startup_timing.h"

#include "platform/host_channels.h"
#include "platform/linux/linux_capture_host.h"
#include "services/calls/media/call_media_client.h"
#include "services/media/screen_recording_service.h"
#include "support/wait_for_task.h"
#include "utils/time/clock.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace tolvik {
namespace {

// A module that is missing, not a library, a library without the entry, or not at an absolute
// place is refused with its reason, once, and each feature over it says it cannot start.
TEST(MediaModule, AModuleThatCannotOpenIsRefusedAndEachFeatureSaysItCannotStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = dir.filePath(QStringLiteral("libtolvik_media.so"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a library\n");
    }
    const struct
    {
        const char* name;
        QString path;
    } cases[] = {
        {"missing", dir.filePath(QStringLiteral("absent/libtolvik_media.so"))},
        {"not a library", text},
        {"no entry", QStringLiteral("/lib/x86_64-linux-gnu/libz.so.1")},
        {"relative", QString::fromLatin1(kMediaModuleFile)},
        {"unknown", QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.path.startsWith(u'/') && !QFile::exists(c.path) && QLatin1String(c.name) == QLatin1String("no entry"))
            continue; // another system's library folder
        auto module = std::make_shared<MediaModule>(c.path);
        QString whyNot;
        EXPECT_EQ(module->parts(&whyNot), nullptr);
        EXPECT_FALSE(whyNot.isEmpty());
        QString again;
        EXPECT_EQ(module->parts(&again), nullptr);
        EXPECT_EQ(again, whyNot);
        EXPECT_FALSE(module->opened());

        QString whyNoMedia;
        EXPECT_EQ(MediaModule::callMediaMaker(module)({}, whyNoMedia), nullptr);
        EXPECT_EQ(whyNoMedia, whyNot);
        EXPECT_EQ(MediaModule::speechMaker(module)(Scheduler::instance()), nullptr);

        std::unique_ptr<MeetingRecorder> recorder = MediaModule::meetingRecorder(module, [] { return true; });
        EXPECT_FALSE(recorder->available());
        QString problem;
        EXPECT_EQ(recorder->start({QStringLiteral("/tmp/mic.mp4"), {}}, {}, &problem), nullptr);
        EXPECT_EQ(problem, QStringLiteral("encoder_missing"));
        EXPECT_FALSE(test::waitForTask(recorder->readable(QStringLiteral("/tmp/mic.mp4"))));
    }
}

// On a desktop with a screen the capture channels answer what needs no recorder without opening
// the module; a start over one that cannot open fails as unavailable, never as a crash.
TEST(MediaModule, CaptureChannelsStandInUntilTheModuleIsNeeded)
{
    auto module = std::make_shared<MediaModule>(QStringLiteral("/nonexistent/libtolvik_media.so"));
    HostChannels channels;
    MediaModule::installCaptureHosts(module, channels, {}, RecordableDesktop::none);
    EXPECT_FALSE(channels.hasHandler(QString::fromLatin1(ScreenRecordingService::kRecorderChannel)));

    MediaModule::installCaptureHosts(module, channels, {}, RecordableDesktop::x11);
    const QString recorder = QString::fromLatin1(ScreenRecordingService::kRecorderChannel);
    for (const char* channel :
         {ScreenRecordingService::kRecorderChannel, ScreenRecordingService::kPickerChannel, LinuxCaptureHost::kChannel})
        EXPECT_TRUE(channels.hasHandler(QString::fromLatin1(channel))) << channel;

    EXPECT_EQ(test::waitForTask(channels.invoke(recorder, QStringLiteral("setCallActive"), Json{{"active", true}})),
              Json());
    EXPECT_EQ(test::waitForTask(channels.invoke(recorder, QStringLiteral("takePendingRecordings"), Json())),
              Json::array());

    for (const auto& [channel, method] :
         {std::pair{recorder, QStringLiteral("start")},
          std::pair{QString::fromLatin1(ScreenRecordingService::kPickerChannel), QStringLiteral("showDisplayPicker")},
          std::pair{QString::fromLatin1(LinuxCaptureHost::kChannel), QStringLiteral("startCapture")}}) {
        SCOPED_TRACE(method.toStdString());
        try {
            test::waitForTask(channels.invoke(channel, method, Json::object()));
            ADD_FAILURE() << "answered without a recorder";
        } catch (const HostChannelError& error) {
            EXPECT_EQ(error.code(), QStringLiteral("UNAVAILABLE"));
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("cannot start")));
        }
    }
}

// The first window's probe counts what a start must not map: GStreamer's libraries and the module.
TEST(MediaModule, TheProbeNamesEachMappedMediaLibraryOnce)
{
    const QByteArray maps = "55d0c0a00000-55d0c0a01000 r--p 00000000 08:01 1 /opt/tolvik/tolvik\n"
                            "7f0000000000-7f0000001000 r--p 00000000 08:01 2 /usr/lib/x86_64-linux-gnu/libgstreamer-1.0.so.0.2205.0\n"
                            "7f0000001000-7f0000002000 r-xp 00001000 08:01 2 /usr/lib/x86_64-linux-gnu/libgstreamer-1.0.so.0.2205.0\n"
                            "7f0000003000-7f0000004000 r--p 00000000 08:01 3 /usr/lib/x86_64-linux-gnu/libgstwebrtc-1.0.so.0\n"
                            "7f0000005000-7f0000006000 r--p 00000000 08:01 4 /opt/tolvik/libtolvik_media.so\n"
                            "7f0000007000-7f0000008000 r--p 00000000 08:01 5 /usr/lib/x86_64-linux-gnu/libQt6Core.so.6\n"
                            "7f0000009000-7f000000a000 rw-p 00000000 00:00 0 [heap]\n";
    EXPECT_EQ(startup_timing::mediaLibrariesIn(maps),
              (QStringList{QStringLiteral("libgstreamer-1.0.so.0.2205.0"), QStringLiteral("libgstwebrtc-1.0.so.0"),
                           QStringLiteral("libtolvik_media.so")}));
    EXPECT_EQ(startup_timing::mediaLibrariesIn("7f0000007000-7f0000008000 r--p 0 08:01 5 /usr/lib/libQt6Core.so.6\n"),
              QStringList());
}

} // namespace
} // namespace tolvik
