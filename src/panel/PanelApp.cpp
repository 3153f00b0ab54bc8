#include "panel/PanelApp.h"

#include <QTimer>
#include <cstdio>

#include "panel/ControlPanel.h"
#include "panel/PanelArtwork.h"

PanelApp::PanelApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Phonarium"));
    setDesktopFileName(QStringLiteral("phonarium"));
    setWindowIcon(PanelArtwork::appIcon());
}

int PanelApp::run(const Options& options) {
    int exitCode = 0;
    ControlPanel panel;
    if (options.pressRun) QTimer::singleShot(0, &panel, [&panel] { panel.runStop(); });
    if (!options.screenshotFile.isEmpty()) {
        // Give the window time to be mapped and painted (and a run time to position the sliders).
        QTimer::singleShot(options.pressRun ? 800 : 300, &panel, [&] {
            if (!panel.grab().save(options.screenshotFile)) {
                std::fprintf(stderr, "phonarium: could not write the screenshot to %s\n",
                             qPrintable(options.screenshotFile));
                exitCode = 1;
            }
            panel.quit();
        });
    }
    panel.exec();
    return exitCode;
}
