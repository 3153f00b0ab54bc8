#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QSlider>
#include <QString>

#include "panel/ControlPanel.h"
#include "support/ScratchDirectory.h"

// One QApplication for the whole test program (Qt allows only one), created on first use. The
// tests run on Qt's offscreen platform, which the test registration selects.
QApplication& panelTestApplication();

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
