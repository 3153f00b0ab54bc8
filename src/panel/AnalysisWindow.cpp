#include "panel/AnalysisWindow.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "analysis/OutputAnalyzer.h"
#include "analysis/PublishedComparison.h"
#include "analysis/PublishedFormants.h"
#include "area/AreaFunction.h"
#include "area/InputLocator.h"
#include "engine/SynthEngine.h"
#include "models/TractModel.h"
#include "panel/SpectrumView.h"
#include "panel/TractShapeView.h"
#include "panel/VowelChartView.h"
#include "settings/SynthSettings.h"

namespace {

constexpr int refreshIntervalMs = 33;  // about 30 Hz
// A third of a second of output at the highest rate: the timer may be late by that much (a busy
// window thread, a dialog) before the audio thread has to drop samples.
constexpr std::size_t ringCapacity = 65536;

QString rateText(std::uint32_t rate) {
    return QString::number(rate / 1000.0, 'g', 5) + " kHz";  // 22.05, 44.1, 88.2, 176.4
}

}  // namespace

AnalysisWindow::AnalysisWindow(QWidget* parent) : QWidget(parent, Qt::Window), ring_(ringCapacity) {
    setWindowTitle(tr("Phonarium - Analysis"));
    setObjectName(QStringLiteral("analysisWindow"));
    buildControls();
    loadReferences();

    timer_ = new QTimer(this);
    timer_->setInterval(refreshIntervalMs);
    connect(timer_, &QTimer::timeout, this, &AnalysisWindow::refresh);
    setEngine(nullptr, nullptr);
}

AnalysisWindow::~AnalysisWindow() {
    // The panel clears the engine before destroying it; this is for a window closed first.
    if (engine_) engine_->setAnalysisTap(nullptr);
}

void AnalysisWindow::buildControls() {
    tractView_ = new TractShapeView(this);
    chartView_ = new VowelChartView(this);
    spectrumView_ = new SpectrumView(this);

    auto* top = new QHBoxLayout;
    top->addWidget(tractView_, 3);
    top->addWidget(chartView_, 2);

    // F1 .. F4 as large numbers.
    auto* numbers = new QGridLayout;
    QFont valueFont = font();
    valueFont.setPointSizeF(font().pointSizeF() * 1.45);
    valueFont.setBold(true);
    QFont nameFont = font();
    nameFont.setPointSizeF(font().pointSizeF() * 0.95);
    for (int i = 0; i < 4; ++i) {
        auto* name = new QLabel(QStringLiteral("F%1").arg(i + 1), this);
        name->setFont(nameFont);
        name->setAlignment(Qt::AlignCenter);
        auto* value = new QLabel(QStringLiteral("-"), this);
        value->setObjectName(QStringLiteral("formant%1").arg(i + 1));
        value->setFont(valueFont);
        value->setAlignment(Qt::AlignCenter);
        value->setMinimumWidth(QFontMetrics(valueFont).horizontalAdvance(QStringLiteral("0000 Hz")) + 12);
        numbers->addWidget(name, 0, i);
        numbers->addWidget(value, 1, i);
        formantValues_[i] = value;
    }

    runText_ = new QLabel(this);
    runText_->setObjectName(QStringLiteral("runText"));
    statusText_ = new QLabel(this);
    statusText_->setObjectName(QStringLiteral("statusText"));
    QPalette faint = statusText_->palette();
    faint.setColor(QPalette::WindowText, QColor(0x60, 0x60, 0x5a));
    runText_->setPalette(faint);
    statusText_->setPalette(faint);
    // Long lines (the run's description, a saved file's path) wrap instead of widening the
    // window beyond a small screen.
    runText_->setWordWrap(true);
    statusText_->setWordWrap(true);
    // They name files and folders: shown as they are, never as markup.
    runText_->setTextFormat(Qt::PlainText);
    statusText_->setTextFormat(Qt::PlainText);
    // The anti-resonances in the plots' own colour, as the formants' numbers stand for their marks.
    nasalText_ = new QLabel(this);
    nasalText_->setObjectName(QStringLiteral("antiResonances"));
    nasalText_->setWordWrap(false);
    QPalette zeroColour = nasalText_->palette();
    zeroColour.setColor(QPalette::WindowText, QColor(0x10, 0x7f, 0x8c).darker(130));
    nasalText_->setPalette(zeroColour);
    // The formants against the nearest vowel's published ones: the speaker's speech first.
    publishedText_ = new QLabel(this);
    publishedText_->setObjectName(QStringLiteral("published"));
    publishedText_->setTextFormat(Qt::PlainText);
    publishedText_->setWordWrap(true);
    auto* texts = new QVBoxLayout;
    texts->addWidget(runText_);
    texts->addWidget(publishedText_);
    texts->addWidget(statusText_);

    rangeBox_ = new QComboBox(this);
    rangeBox_->setObjectName(QStringLiteral("range"));
    rangeBox_->addItems({tr("0 - 5 kHz"), tr("0 - 10 kHz"), tr("Whole band")});
    connect(rangeBox_, &QComboBox::currentIndexChanged, this, &AnalysisWindow::chooseRange);
    auto* rangeLabel = new QLabel(tr("Spectrum:"), this);

    saveButton_ = new QPushButton(tr("Save Shape..."), this);
    saveButton_->setObjectName(QStringLiteral("saveShape"));
    saveButton_->setToolTip(
        tr("Write the tract shape on screen as an area-function file (areas in cm², one per line)"));
    connect(saveButton_, &QPushButton::clicked, this, &AnalysisWindow::saveShape);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);

    // The formants, the spectrum's range and Save Shape in one row; the lines of text below it, the
    // window's whole width for them (beside the numbers they were squeezed to a few words a line).
    auto* controls = new QVBoxLayout;
    controls->addStretch(1);
    auto* choices = new QHBoxLayout;
    choices->addWidget(rangeLabel);
    choices->addWidget(rangeBox_);
    choices->addSpacing(12);
    choices->addWidget(saveButton_);
    controls->addLayout(choices);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(numbers);
    bottom->addSpacing(12);
    bottom->addWidget(line);
    bottom->addStretch(1);
    bottom->addLayout(controls);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);
    layout->addLayout(top, 5);
    layout->addWidget(spectrumView_, 4);
    layout->addWidget(nasalText_);
    layout->addLayout(bottom);
    layout->addLayout(texts);
    // Opens at 960 x 720, or smaller on a small screen (1024 x 768 leaves room for the desktop's
    // bars and the window frame); the layout's minimum fits well inside 1024 x 768.
    QSize size(960, 720);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() - QSize(40, 60));
    resize(size.expandedTo(minimumSizeHint()));
}

void AnalysisWindow::loadReferences() {
    PublishedFormants table;
    std::string problem;
    if (!table.loadInstalled(&problem)) {
        chartView_->setReferences({}, QString::fromStdString(problem));
        return;
    }
    published_ = std::make_unique<PublishedComparison>(table);
    std::vector<VowelChartView::Reference> references;
    for (const PublishedFormants::Entry& entry : table.entries()) {
        // The chart is for vowels: the lateral /l/ of the same study is left out.
        if (entry.kind != "measured" || entry.shape == "l-Leg") continue;
        references.push_back(
            {QString::fromStdString(PublishedFormants::symbolOf(entry.shape)), entry.f1, entry.f2});
    }
    chartView_->setReferences(references,
                              tr("Green: measured from speech (Story et al. 1996); /Q/ has none"));
}

void AnalysisWindow::setEngine(SynthEngine* engine, const SynthSettings* settings) {
    if (engine_) engine_->setAnalysisTap(nullptr);
    engine_ = engine;
    settings_ = engine ? settings : nullptr;
    ring_.discard();

    const bool usable = engine_ && settings_ && settings_->sampleRate > 0 && engine_->model();
    nasal_.attach(usable ? engine_ : nullptr, usable ? settings_ : nullptr);
    if (usable) {
        if (!analyzer_ || analyzer_->sampleRate() != settings_->sampleRate) {
            analyzer_ = std::make_unique<OutputAnalyzer>(settings_->sampleRate);
        } else {
            analyzer_->clear();
        }
        // Room for the whole profile now, so the copy under the engine lock never allocates.
        if (settings_->currentArea)
            profileCopy_.reserve(static_cast<std::size_t>(settings_->currentArea->pointCount()));
        runText_->setText(
            tr("%1, %2 acoustics, at %3 - analysis of the last %4 ms, LPC order %5 on 0 - %6 kHz")
                .arg(settings_->dimension == 2 ? tr("2D waveguide mesh") : tr("1D waveguide chain"))
                .arg(settings_->acoustics == Acoustics::Physical ? tr("physical") : tr("classic"))
                .arg(rateText(settings_->sampleRate))
                .arg(std::lround(1000.0 * analyzer_->frameLength() / settings_->sampleRate))
                .arg(analyzer_->formantFinder().order())
                .arg(analyzer_->formantFinder().analysisRate() / 2000.0, 0, 'f', 1));
        chooseRange(rangeBox_->currentIndex());
        readShape();
    } else {
        engine_ = nullptr;
        settings_ = nullptr;
        runText_->setText(engine ? tr("The model could not be built: see the panel's status line.")
                                 : tr("Stopped. Press Run / Stop in the panel to hear and see the tract."));
    }
    spectrumView_->clearAnalysis();
    tractView_->setNoiseSources(NoiseSources{});
    chartView_->clearPoint();
    showFormants(false);
    showNasalTract();
    saveButton_->setEnabled(!shape_.empty());
    connectTap();
}

void AnalysisWindow::connectTap() {
    const bool live = engine_ && isVisible();
    if (engine_) engine_->setAnalysisTap(live ? &ring_ : nullptr);
    if (live) {
        timer_->start();
    } else {
        timer_->stop();
    }
}

void AnalysisWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // What the ring and the history hold is from before the window was hidden: start afresh.
    ring_.discard();
    if (analyzer_) analyzer_->clear();
    connectTap();
}

void AnalysisWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    connectTap();
}

void AnalysisWindow::refresh() {
    if (!engine_ || !analyzer_) return;
    analyzer_->drain(ring_);
    readShape();
    const bool voiced = analyzer_->analyze();
    spectrumView_->setAnalysis(*analyzer_, voiced);
    showFormants(voiced);
}

void AnalysisWindow::readShape() {
    if (!engine_ || !settings_ || !settings_->currentArea) return;
    NoiseSources noise;
    {
        // The audio thread rewrites the profile during glides; copy it whole under the lock and
        // do everything else after releasing it.
        std::lock_guard<EngineLock> hold(engine_->lock());
        const CountedArray<float>& profile = settings_->currentArea->profile();
        profileCopy_.assign(profile.data(), profile.data() + profile.count());
        nasal_.readPort();
        vowelShape_ = engine_->model() ? engine_->model()->glideTarget() : nullptr;
        noise = engine_->model() ? engine_->model()->noiseSources() : NoiseSources{};
    }
    shape_ = TubeShape(profileCopy_.data(), profileCopy_.size(), settings_->spatialStep);
    nasal_.update(shape_);
    std::vector<double> sliders;
    for (int n = 0; n < settings_->sliderCount; ++n) {
        sliders.push_back(shape_.distance(0) +
                          100.0 * settings_->spatialStep * settings_->sectionsPerSlider * n);
    }
    tractView_->setShape(shape_, sliders);
    tractView_->setNoiseSources(noise);
    showNasalTract();
    saveButton_->setEnabled(!shape_.empty());
}

void AnalysisWindow::showNasalTract() {
    if (!nasal_.known()) {
        nasalText_->setText(tr("Anti-resonances: no nasal tract in this run."));
        return;
    }
    const BranchedTube::Geometry& tract = nasal_.geometry();
    tractView_->setNasal(tract.branch, tract.portDistance());
    static const std::vector<double> none;
    const std::vector<double>& zeros = engine_ ? nasal_.antiResonances() : none;
    spectrumView_->setAntiResonances(zeros);
    if (!engine_) {
        nasalText_->setText(tr("Anti-resonances: -"));
    } else if (!(nasal_.portArea() > 0.0)) {
        nasalText_->setText(tr("Anti-resonances: none, the velum is closed."));
    } else {
        QStringList hertz;
        for (double zero : zeros) hertz << QString::number(std::lround(zero));
        const QString port = QString::number(nasal_.portArea(), 'f', 2);
        nasalText_->setText(
            zeros.empty() ? tr("Anti-resonances: none below %1 kHz (port %2 cm²).")
                                .arg(NasalTractTracker::topHz / 1000.0)
                                .arg(port)
                          : tr("Anti-resonances of the tract with its nasal branch (port %1 cm²): %2 Hz")
                                .arg(port, hertz.join(QStringLiteral(", "))));
    }
}

QString AnalysisWindow::antiResonanceText() const {
    return nasalText_->text();
}

void AnalysisWindow::showFormants(bool voiced) {
    const std::vector<Formant>* formants = analyzer_ && voiced ? &analyzer_->formants() : nullptr;
    for (int i = 0; i < 4; ++i) {
        const bool known = formants && static_cast<std::size_t>(i) < formants->size();
        formantValues_[i]->setText(known ? QStringLiteral("%1 Hz").arg(std::lround((*formants)[i].frequency))
                                         : QStringLiteral("-"));
    }
    if (formants && formants->size() >= 2) {
        chartView_->addPoint((*formants)[0].frequency, (*formants)[1].frequency);
    } else {
        chartView_->clearPoint();
    }
    showPublished(formants);
}

void AnalysisWindow::showPublished(const std::vector<Formant>* formants) {
    // The vowel last chosen (its shape is the vowel table's, alive while the engine is), else the
    // published vowel nearest to F1 and F2.
    const PublishedComparison::Vowel* vowel = nullptr;
    const bool known = published_ && formants && formants->size() >= 3;
    if (known && vowelShape_) vowel = published_->find(vowelShape_->path());
    const bool chosen = vowel != nullptr;
    if (known && !vowel) vowel = published_->nearest((*formants)[0].frequency, (*formants)[1].frequency);
    if (!vowel) {
        publishedText_->setText(tr("Published formants: -"));
        return;
    }
    // "754 / 1195 / 2685 Hz (+3 / -1 / +2 %)": F1 to F3 and the model's differences from them.
    const auto against = [formants](double f1, double f2, double f3) {
        const double published[3] = {f1, f2, f3};
        QStringList hertz, differences;
        for (int i = 0; i < 3; ++i) {
            hertz << QString::number(std::lround(published[i]));
            differences << QString::asprintf(
                "%+.0f", PublishedComparison::percent((*formants)[static_cast<std::size_t>(i)].frequency,
                                                      published[i]));
        }
        return hertz.join(QStringLiteral(" / ")) + QStringLiteral(" Hz (") +
               differences.join(QStringLiteral(" / ")) + QStringLiteral(" %)");
    };
    QString text =
        (chosen ? tr("Published for /%1/: speech %2") : tr("Nearest published vowel /%1/: speech %2"))
            .arg(QString::fromStdString(PublishedFormants::symbolOf(vowel->shape)),
                 against(vowel->measured.f1, vowel->measured.f2, vowel->measured.f3));
    if (vowel->calculated)
        text += tr("; Story's model %1")
                    .arg(against(vowel->calculated->f1, vowel->calculated->f2, vowel->calculated->f3));
    publishedText_->setText(text);
}

QString AnalysisWindow::publishedText() const {
    return publishedText_->text();
}

QString AnalysisWindow::formantText(int index) const {
    return index >= 0 && index < 4 ? formantValues_[index]->text() : QString();
}

void AnalysisWindow::chooseRange(int index) {
    double top = 5000.0;
    if (index == 1) top = 10000.0;
    if (index == 2) top = analyzer_ ? analyzer_->sampleRate() / 2.0 : 22050.0;
    if (analyzer_) top = std::min(top, analyzer_->sampleRate() / 2.0);
    spectrumView_->setMaxFrequency(top);
    if (analyzer_ && engine_) spectrumView_->setAnalysis(*analyzer_, !analyzer_->formants().empty());
}

bool AnalysisWindow::saveShapeTo(const QString& file, QString* problem) {
    std::string why;
    if (shape_.save(file.toStdString(), &why)) return true;
    if (problem) *problem = QString::fromStdString(why);
    return false;
}

void AnalysisWindow::saveShape() {
    // Offer the folder of the vowel files: a shape saved there loads by its name like any vowel.
    const std::filesystem::path shapes = InputLocator::resolve("InputFiles\\VowelAreaFunctions");
    QString folder = QString::fromStdString(shapes.string());
    if (!QFileInfo(folder).isDir() || !QFileInfo(folder).isWritable()) folder = QDir::homePath();
    QString file = QFileDialog::getSaveFileName(this, tr("Save Shape"), folder + "/MyShape.txt",
                                                tr("Area functions (*.txt);;All files (*)"));
    if (file.isEmpty()) return;
    // The loader looks for name + ".txt"; a file without it could never be loaded by name.
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".txt");
    QString problem;
    if (saveShapeTo(file, &problem)) {
        statusText_->setText(
            tr("Saved %1 (%2 areas).").arg(QDir::toNativeSeparators(file)).arg(shape_.size()));
    } else {
        // The problem names the file: plain text, never markup.
        QMessageBox box(QMessageBox::Warning, tr("Save Shape"), problem, QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
}
