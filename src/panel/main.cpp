// Phonarium: an interactive, real-time physical model of the human vocal tract.

#include <cstdio>
#include <cstring>
#include <string>

#include "panel/DisplayCheck.h"
#include "panel/PanelApp.h"

namespace {

void printUsage(std::FILE* stream) {
    std::fputs(
        "Usage: phonarium [--screenshot FILE [--run]]\n"
        "  Starts the Phonarium control panel.\n"
        "  --screenshot FILE  save a picture of the panel to FILE (PNG) and quit\n"
        "  --run              press Run / Stop once the panel is shown\n"
        "  --help             this text\n"
        "  --version          the program's version\n",
        stream);
}

}  // namespace

int main(int argc, char** argv) {
    // Answered before the display is looked for, so they work anywhere.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("phonarium %s\n", PHONARIUM_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printUsage(stdout);
            return 0;
        }
    }
    // The panel is a desktop window: without a display the toolkit would abort, so say so plainly.
    if (!displayAvailable(argc, argv)) {
        std::fputs(
            "phonarium: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); "
            "start it from a desktop session.\n",
            stderr);
        return 1;
    }

    PanelApp app(argc, argv);  // takes the toolkit's own options (e.g. -platform) out of argv

    PanelApp::Options options;
    const QStringList arguments = PanelApp::arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--screenshot") && i + 1 < arguments.size()) {
            options.screenshotFile = arguments[++i];
        } else if (argument == QLatin1String("--run")) {
            options.pressRun = true;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            printUsage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "phonarium: unknown option %s\n", qPrintable(argument));
            printUsage(stderr);
            return 2;
        }
    }
    return app.run(options);
}
