/*
 * A horizontal slider and a caption above it for the velum port area, from 0 to 2 cm² in 0.1 cm²
 * steps, both kept in step with a shared relaxed atomic. Moving the slider goes through moved,
 * which stores the new area and rewrites the caption. show sets the slider and caption from an
 * area without storing it.
 */
#include "panel/VelumControl.h"

#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

VelumControl::VelumControl(RelaxedAtomic<float>& velumArea, QWidget* parent)
    : QWidget(parent), velumArea_(velumArea) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    caption_ = new QLabel(this);
    caption_->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    caption_->setObjectName(QStringLiteral("velumText"));
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("velum"));
    slider_->setRange(0, steps);
    slider_->setSingleStep(1);
    slider_->setPageStep(5);
    slider_->setFocusPolicy(Qt::StrongFocus);  // a tab stop: the keyboard alone can set it
    slider_->setToolTip(
        QStringLiteral("Velum: the port into the nasal tract, closed at the left (both models, classic or "
                       "physical acoustics)"));
    layout->addWidget(caption_);
    layout->addWidget(slider_);
    show(velumArea_.load());
    connect(slider_, &QSlider::valueChanged, this, &VelumControl::moved);
}

void VelumControl::show(float area) {
    // Clamps to 0..2 cm² and rounds to the nearest tenth. For example, 0.84 gives position 8, and
    // the caption reads "Velum 0.8 cm²".
    const int position = static_cast<int>(std::lround(std::clamp(area, 0.0f, 2.0f) * 10.0f));
    caption_->setText(QString::asprintf("Velum %.1f cm\u00b2", position * 0.1));
    // With signals blocked, setValue does not reach moved, so showing an area never writes it back
    // to the atomic.
    const bool blocked = slider_->blockSignals(true);
    slider_->setValue(position);
    slider_->blockSignals(blocked);
}

void VelumControl::moved(int position) {
    const float area = static_cast<float>(position) * 0.1f;
    // Stores the area directly from the position. Position 20 gives 2.0 cm², the top of the range
    // show accepts.
    velumArea_ = area;
    caption_->setText(QString::asprintf("Velum %.1f cm\u00b2", static_cast<double>(area)));
}
