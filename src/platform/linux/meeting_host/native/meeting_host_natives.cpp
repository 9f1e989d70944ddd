#include "platform/linux/meeting_host/native/meeting_host_natives.h"

#include "platform/linux/meeting_host/gst/gst_meeting_recorder.h"
#include "platform/linux/meeting_host/native/pulse_stream_watch.h"
#include "platform/linux/meeting_host/native/x11_window_titles.h"

#include <QGuiApplication>
#include <QPointer>

namespace tolvik {

MeetingHostNativesMaker meetingHostNativesMaker()
{
    return [] {
        MeetingHostNatives natives;
        auto watch = std::make_unique<PulseStreamWatch>();
        GstMeetingRecorder::Options options;
        options.soundServer = [watch = QPointer<PulseStreamWatch>(watch.get())] { return watch && watch->serverUp(); };
        natives.recorder = std::make_unique<GstMeetingRecorder>(std::move(options));
        natives.streams = std::move(watch);
        // Titles of other apps' windows are there to read on X11 only.
        if (QGuiApplication::platformName() == u"xcb") {
            if (std::shared_ptr<X11WindowTitles> titles = X11WindowTitles::open())
                natives.windowTitles = [titles](qint64 pid) { return titles->titlesOf(pid); };
        }
        return natives;
    };
}

} // namespace tolvik
