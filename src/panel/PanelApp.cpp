#include "panel/PanelApp.h"

#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "panel/ControlPanel.h"
#include "panel/PanelArtwork.h"

namespace {

// Ctrl+C in the terminal or a polite kill ends the program the way Quit does, so that a running
// engine closes its stream and writes its recording. The signal handler only writes a byte into
// a socket; the window thread reads it and quits.
int signalSockets[2] = {-1, -1};

void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
}

void quitOnTerminationSignals(ControlPanel& panel, QObject* owner) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalSockets) != 0) return;
    auto* notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, &panel, [&panel] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(signalSockets[1], &byte, 1);
        panel.quit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

PanelApp::PanelApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Phonarium"));
    setDesktopFileName(QStringLiteral("phonarium"));
    setWindowIcon(PanelArtwork::appIcon());
}

int PanelApp::run(const Options& options) {
    int exitCode = 0;
    ControlPanel panel;
    quitOnTerminationSignals(panel, &panel);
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
