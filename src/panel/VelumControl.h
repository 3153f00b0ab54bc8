#pragma once

#include <QWidget>

#include "settings/RelaxedAtomic.h"

class QLabel;
class QSlider;

// The velum: a small horizontal slider that opens the velopharyngeal port from closed (left) to
// 2 cm² (right) in steps of 0.1 cm², with its area written above it ("Velum 0.8 cm²"). It writes
// the run's velum area, a relaxed atomic the model reads once a sample and glides the port
// towards, so moving it never waits for the audio thread. It takes no part in the tab order, so
// the panel's keyboard order stays as laid out.
class VelumControl : public QWidget {
    Q_OBJECT

public:
    static constexpr int steps = 20;  // slider positions 0 .. 20: 0.1 cm² each

    VelumControl(RelaxedAtomic<float>& velumArea, QWidget* parent);

    QSlider* slider() const { return slider_; }
    // Shows `area` (cm²) without writing it, e.g. when a run starts with a velum set by a command.
    void show(float area);

private:
    void moved(int position);

    RelaxedAtomic<float>& velumArea_;
    QLabel* caption_ = nullptr;
    QSlider* slider_ = nullptr;
};
