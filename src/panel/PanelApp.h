#pragma once

#include <QApplication>
#include <QString>

// The application object: sets up the toolkit, shows the control panel until the user quits,
// and ends the program. Its options serve documentation and checks, not everyday use: a
// screenshot of the window, optionally taken after pressing Run / Stop.
class PanelApp : public QApplication {
public:
    struct Options {
        QString screenshotFile;  // save a picture of the panel to this file and quit
        bool pressRun = false;   // press Run / Stop once the panel is shown
    };

    PanelApp(int& argc, char** argv);

    // Shows the panel modally; returns the process exit code.
    int run(const Options& options);
};
