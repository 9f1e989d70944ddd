// The measuring run at thousands of rooms (`--scale`): a driver runs the real stand-in program
// with extra rooms seeded (TOLVIK_DEV_SCALE_ROOMS) and the app, this program again in
// --scale-step mode, twice a size over one private home: a sign-in that fills the chat cache,
// then a start with the kept session that measures the start, a peer's burst of messages into
// the open room and room switches by the Down key. Figures are "FIGURE name=value" lines.
//   tour_scale_start.cpp   one start of the app and what it measures
//   tour_scale_driver.cpp  the driver: the stand-in, the homes, the peer's sends, the table
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

inline constexpr int kScaleDefaultArrivals = 2000;
inline constexpr int kScaleDefaultSwitches = 250;
inline constexpr int kScaleDefaultMessages = 10;
inline constexpr const char* kScaleDemoEmail = "demo@tolvik.local";
inline constexpr const char* kScalePeerEmail = "ada@tolvik.local";

struct ScaleStepOptions
{
    QString step;     // "signin" or "start"
    QString root;     // the run's private folder (the kept session lives there)
    int rooms = 0;
    int perRoom = kScaleDefaultMessages;
    int arrivals = kScaleDefaultArrivals;
    int switches = kScaleDefaultSwitches;
    // Above 0: after the switches, every JSON object answer is padded with this many bytes and the
    // rail's sections are walked, each main-thread stop over 100 ms told with the answers in it.
    qint64 padBytes = 0;
};

// The id of the peer's arrival `index`, the same in the driver that sends it and the start that
// waits for it.
QString scaleArrivalId(int index);

// One start of the app; its exit code.
int scaleChild(int argc, char** argv, const ScaleStepOptions& options);
// The whole run, each start this program (`self`) again, for the sizes `arguments` name
// (--rooms 1000,5000,10000 --messages 10 --arrivals 2000 --switches 250 [--pad bytes] [outdir]).
int scaleDriver(const QString& self, const QStringList& arguments);
