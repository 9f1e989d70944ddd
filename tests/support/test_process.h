#pragma once

#include <QTemporaryDir>

namespace tolvik::test {

// What every test program sets up before its Qt application: GoogleTest's flags, headless Qt,
// private HOME and XDG folders (removed at exit) so no test reads or writes the user's files, and
// the project's own fontconfig.
class TestProcess
{
public:
    TestProcess(int& argc, char** argv);

    // False when the private folders could not be made; the program must not run its tests.
    bool ready() const { return home_.isValid(); }

    // Names the application once it exists, so settings land under the private folders.
    static void nameApplication();

private:
    static void useTestFonts();

    QTemporaryDir home_;
};

} // namespace tolvik::test
