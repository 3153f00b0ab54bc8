#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QSlider>
#include <QString>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "panel/ControlPanel.h"
#include "support/ScratchDirectory.h"

// One QApplication for the whole test program (Qt allows only one), created on first use. The
// tests run on Qt's offscreen platform, which the test registration selects; a test program
// started by hand without a display chooses it too (Qt would otherwise abort, leaving whatever
// the test had started behind).
inline QApplication& panelTestApplication() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    const auto unset = [](const char* name) {
        const char* value = std::getenv(name);
        return value == nullptr || *value == '\0';
    };
    if (unset("QT_QPA_PLATFORM") && unset("DISPLAY") && unset("WAYLAND_DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
        // Qt wants a private runtime directory; give it one rather than a warning per test.
        const auto runtime =
            std::filesystem::temp_directory_path() / ("phonarium-xdg-" + std::to_string(::getuid()));
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 0);
    }
    static int argc = 1;
    static char name[] = "panel_tests";
    static char* argv[] = {name, nullptr};
    return *new QApplication(argc, argv);  // lives until the test program ends
}

// A fresh panel in a scratch working directory (a run writes its recordings there). Engines are
// built offline unless a test asks for the audio device: they open no stream, and the test pulls
// frames itself when it needs the model to move.
class PanelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { panelTestApplication(); }

    explicit PanelTest(SynthEngine::Output output = SynthEngine::Output::Offline) : panel(output) {}

    template <typename Control>
    Control* control(int id) {
        auto* found = panel.findChild<Control*>(QString::number(id));
        if (found == nullptr) ADD_FAILURE() << "no control " << id;
        return found;
    }
    QString labelText(int id) { return control<QLabel>(id)->text(); }
    QString caption(int id) { return control<QAbstractButton>(id)->text(); }
    QSlider* slider(int id) { return control<QSlider>(id); }

    ScratchDirectory scratch;
    ControlPanel panel;
};
