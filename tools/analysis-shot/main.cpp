// phonarium-analysis-shot: starts the control panel with an offline engine, pulls its frames at
// the pace of real time from a timer (so no sound card is needed), glides from one vowel to
// another and saves a picture of the analysis window half-way through the glide.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/SynthEngine.h"
#include "panel/AnalysisWindow.h"
#include "panel/ControlPanel.h"
#include "panel/DisplayCheck.h"
#include "settings/SynthSettings.h"

namespace {

void usage(std::FILE* stream) {
    std::fputs(
        "Usage: phonarium-analysis-shot FILE [--from COMMAND] [--to COMMAND] [--after MS] [--lip-filter "
        "on|off] [--velum AREA]\n"
        "  Saves a picture (PNG) of the analysis window during a vowel glide.\n"
        "  --from, --to   vowel commands of the panel (1008 = bart, 1053 = beet; default 1008 to 1053)\n"
        "  --after        milliseconds after the start of the glide (default 300)\n"
        "  --lip-filter   on (default, as the panel starts) or off\n"
        "  --velum        the velopharyngeal port's area in cm² (0 closed, the default, to 2)\n"
        "  --version      the program's version\n",
        stream);
}

}  // namespace

int main(int argc, char** argv) {
    // Answered before the toolkit starts, so they work without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("phonarium-analysis-shot %s\n", PHONARIUM_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            usage(stdout);
            return 0;
        }
    }
    // Without a display the toolkit would abort: say so plainly instead.
    if (!displayAvailable(argc, argv)) {
        std::fputs(
            "phonarium-analysis-shot: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set); "
            "run it in a desktop session or with QT_QPA_PLATFORM=offscreen\n",
            stderr);
        return 1;
    }
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 2 || arguments[1].startsWith(QLatin1String("-"))) {
        usage(stderr);
        return 2;
    }
    const QString file = QFileInfo(arguments[1]).absoluteFilePath();
    int from = 1008, to = 1053, after = 300;
    bool lipFilter = true;
    int velumSteps = 0;  // tenths of a cm², as the panel's velum slider moves
    for (int i = 2; i + 1 < arguments.size(); i += 2) {
        const QString& option = arguments[i];
        const QString& value = arguments[i + 1];
        if (option == QLatin1String("--from")) {
            from = value.toInt();
        } else if (option == QLatin1String("--to")) {
            to = value.toInt();
        } else if (option == QLatin1String("--after")) {
            after = value.toInt();
        } else if (option == QLatin1String("--lip-filter")) {
            lipFilter = value == QLatin1String("on");
        } else if (option == QLatin1String("--velum")) {
            bool number = false;
            const double area = value.toDouble(&number);
            if (!number || !(area >= 0.0 && area <= 2.0)) {
                std::fprintf(stderr, "phonarium-analysis-shot: --velum takes an area from 0 to 2 cm²\n");
                return 2;
            }
            velumSteps = static_cast<int>(std::lround(area * 10.0));
        } else {
            usage(stderr);
            return 2;
        }
    }

    // The model writes its recordings into the working directory: keep them out of the user's.
    QTemporaryDir scratch;
    if (!scratch.isValid() || !QDir::setCurrent(scratch.path())) {
        std::fprintf(stderr, "phonarium-analysis-shot: cannot make a temporary working directory\n");
        return 1;
    }
    ControlPanel panel(SynthEngine::Output::Offline);
    panel.show();
    panel.runStop();
    if (!panel.engine() || !panel.engine()->model()) {
        std::fprintf(stderr, "phonarium-analysis-shot: the engine did not start: %s\n",
                     qPrintable(panel.statusText()));
        return 1;
    }
    panel.toggleGlottis();  // the panel starts with the glottis off
    if (!lipFilter) panel.toggleLipFilter();
    if (auto* velum = panel.findChild<QSlider*>(QStringLiteral("velum"))) velum->setValue(velumSteps);
    panel.selectVowel(from);
    panel.showAnalysis();
    AnalysisWindow* window = panel.analysisWindow();

    // The audio thread's part, played by a timer on this thread: render what real time asks for.
    const std::uint32_t rate = panel.settings().sampleRate;
    std::vector<float> frames;
    QElapsedTimer clock;
    clock.start();
    std::uint64_t rendered = 0;
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, [&] {
        const auto due = static_cast<std::uint64_t>(clock.elapsed()) * rate / 1000;
        if (due <= rendered) return;
        frames.resize(2 * (due - rendered));
        panel.engine()->renderFrames(frames.data(), due - rendered);
        rendered = due;
    });
    pump.start(5);

    int exitCode = 0;
    QTimer::singleShot(900, &panel, [&] { panel.selectVowel(to); });
    QTimer::singleShot(900 + after, &panel, [&] {
        window->refresh();
        if (!window->grab().save(file)) {
            std::fprintf(stderr, "phonarium-analysis-shot: could not write %s\n", qPrintable(file));
            exitCode = 1;
        }
        app.quit();
    });
    app.exec();
    panel.quit();
    return exitCode;
}
