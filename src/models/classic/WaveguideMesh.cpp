#include "models/classic/WaveguideMesh.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "area/AreaFunction.h"
#include "models/AreaPower.h"
#include "models/airflow/MeshAirflow.h"
#include "models/nose/MeshNasalPort.h"
#include "models/nose/NasalBranch.h"
#include "models/nose/PhysicalMeshPort.h"
#include "models/nose/PhysicalNasalBranch.h"
#include "models/physical/PhysicalMeshEnds.h"
#include "settings/SynthSettings.h"
#include "sources/ExcitationSource.h"

namespace {

// Rounds a count of floats up to whole cache lines, so that every table starts on one.
std::size_t wholeLines(std::size_t floats) {
    constexpr std::size_t perLine = AlignedFloats::alignment / sizeof(float);
    return (floats + perLine - 1) / perLine * perLine;
}

}  // namespace

WaveguideMesh::WaveguideMesh(SynthSettings* settings) : TractModel(settings) {
    columnCount_ = settings_->tractWidthJunctions;
    const std::size_t rows = sectionCount_;
    const std::size_t columns = columnCount_;
    rowStride_ = columns + 1;
    junctions_ = rows * rowStride_;
    margin_ = wholeLines(rowStride_ + 1);
    tableStride_ = wholeLines(junctions_) + 2 * margin_;
    waves_ = AlignedFloats(tableCount * tableStride_, 0.0f);
    // Unit impedances until the first shapeChanged: a uniform mesh in which every port takes a
    // quarter of the junction's admittance.
    for (AlignedFloats* share : {&shareUp_, &shareDown_, &shareLeft_}) {
        *share = AlignedFloats(wholeLines(junctions_), 0.5f);
    }
    powered_.assign(rows + 1, 1.0f);
    edgeWeight_.assign(rowStride_, 0.0f);
    edgeKeep_.assign(rowStride_, 1.0f);
    scaled_.assign(rows + 2, 1.0f);
    corners_ = AlignedFloats((rows + 1) * rowStride_ + 1, 1.0f);
    for (std::vector<float>* share : {&rowShareUp_, &rowShareDown_, &rowShareLeft_})
        share->assign(rows + 1, 0.5f);  // and one past the last row (MeshRowShares)
    useVectorUnit(bestVectorUnit());
    nasal_ = std::make_unique<NasalBranch>(settings, sectionCount_);
    nasal_->nostrilReflection = lipReflection;  // the nostrils radiate like the mesh's lips
    port_ = std::make_unique<MeshNasalPort>(columns);
    if (settings_->acoustics == Acoustics::Physical) {
        physical_ =
            std::make_unique<PhysicalMeshEnds>(rows, columns, static_cast<double>(settings_->sampleRate),
                                               100.0 * static_cast<double>(settings_->tractWidth));
        physical_->useVectorUnit(unit_);
        if (settings_->piriformFossae)
            physical_->hangPiriformFossae(100.0 * static_cast<double>(settings_->spatialStep));
        // The branch's sections are c T long (NasalBranch::stepFor), in cm.
        if (nasal_->sectionCount() > 0) {
            physicalNasal_ = std::make_unique<PhysicalNasalBranch>(
                *nasal_, static_cast<double>(settings_->sampleRate),
                100.0 * static_cast<double>(NasalBranch::stepFor(*settings_)));
            physicalNasal_->useVectorUnit(unit_);
            physicalPort_ = std::make_unique<PhysicalMeshPort>(static_cast<double>(settings_->sampleRate));
        }
        if (settings_->airflow && rows > 0 && columns > 0) {
            airflow_ = std::make_unique<MeshAirflow>(settings_, rows, columns,
                                                     static_cast<double>(settings_->sampleRate),
                                                     100.0 * static_cast<double>(settings_->spatialStep));
            if (physicalNasal_) airflow_->setNasalPort(nasal_->portJunction());
        }
    }
}

WaveguideMesh::~WaveguideMesh() = default;

void WaveguideMesh::useVectorUnit(VectorUnit unit) {
    unit_ = vectorUnitAvailable(unit) ? unit : VectorUnit::Baseline;
    kernels_ = MeshKernels::forUnit(unit_);
    if (physical_) physical_->useVectorUnit(unit_);
    if (physicalNasal_) physicalNasal_->useVectorUnit(unit_);
}

void WaveguideMesh::shapeChanged() {
    const std::size_t rows = sectionCount_;
    const std::size_t columns = columnCount_;
    if (rows == 0 || columns == 0) return;

    // zMin belongs to the widest section of the shape as loaded; the width weights pull each
    // row's impedance towards it at the side walls. Each profile point is raised to the area
    // power once; both rows beside it use it.
    // The physical acoustics take the impedance rho c / A, the square of the inverse diameter, and
    // leave the width weights at zero: one impedance across each row.
    const AreaPower raise(physical_ ? 2.0 : settings_->areaPower.load());
    const AreaFunction& shape = *workingShape_;
    zMin_ = raise(shape.minValue());
    raise.raiseProfile(shape.profile(), powered_.data(), powered_.size());
    if (physical_) physical_->reshape(shape.profile().data());
    if (airflow_) airflow_->reshape(shape.profile().data());

    // The width weights come from the raised-cosine table, built once per run.
    const ExcitationSource* weights = raisedCosine();
    if (!physical_ && weights != weightSource_) {
        weightSource_ = weights;
        for (std::size_t k = 0; k <= columns; ++k) {
            const double weight = weights ? weights->table().get(static_cast<std::int32_t>(k)) : 0.0;
            edgeWeight_[k] = static_cast<float>(weight);
            edgeKeep_[k] = static_cast<float>(1.0 - weight);
        }
    }

    // The scatter weights are made of products of three impedances. Every corner lies between zMin
    // and a powered point; dividing all of them by the geometric mean of the smallest and the
    // largest keeps those products well inside the range of a float, even for a closed tract at
    // the highest area power. The weights do not change with the scale. (Four running extremes,
    // so that the comparisons do not wait for each other.)
    // Point i goes to extreme i % 4; written out four at a time, so that the four stay in registers.
    float smallest0 = zMin_, smallest1 = zMin_, smallest2 = zMin_, smallest3 = zMin_;
    float largest0 = zMin_, largest1 = zMin_, largest2 = zMin_, largest3 = zMin_;
    const float* powered = powered_.data();
    const std::size_t points = rows + 1;
    std::size_t first = 0;
    for (; first + 4 <= points; first += 4) {
        smallest0 = std::min(smallest0, powered[first]);
        smallest1 = std::min(smallest1, powered[first + 1]);
        smallest2 = std::min(smallest2, powered[first + 2]);
        smallest3 = std::min(smallest3, powered[first + 3]);
        largest0 = std::max(largest0, powered[first]);
        largest1 = std::max(largest1, powered[first + 1]);
        largest2 = std::max(largest2, powered[first + 2]);
        largest3 = std::max(largest3, powered[first + 3]);
    }
    const std::size_t rest = points - first;  // 0 to 3, to extremes 0, 1 and 2
    if (rest > 0) {
        smallest0 = std::min(smallest0, powered[first]);
        largest0 = std::max(largest0, powered[first]);
    }
    if (rest > 1) {
        smallest1 = std::min(smallest1, powered[first + 1]);
        largest1 = std::max(largest1, powered[first + 1]);
    }
    if (rest > 2) {
        smallest2 = std::min(smallest2, powered[first + 2]);
        largest2 = std::max(largest2, powered[first + 2]);
    }
    const double middle =
        std::sqrt(static_cast<double>(std::min({smallest0, smallest1, smallest2, smallest3}))) *
        std::sqrt(static_cast<double>(std::max({largest0, largest1, largest2, largest3})));
    const float scale = middle > 0.0 && std::isfinite(middle) ? static_cast<float>(1.0 / middle) : 1.0f;
    for (std::size_t i = 0; i <= rows; ++i) scaled_[i] = powered_[i] * scale;
    scaled_[rows + 1] = zMin_ * scale;
    // The next sample computes the corners and the weights on its way (MeshKernels.h), once
    // however often the shape changed since the last one.
    sharesStale_ = true;
    portStale_ = true;
    nasal_->shapeChanged();
}

void WaveguideMesh::shareRows(bool portOpen) {
    // The kernel's arithmetic (MeshKernels.cpp) for a row whose corners are all alike: the same
    // floats as it computes for each of the row's junctions, once.
    // Plain restrict-qualified tables, so that the compiler runs the rows in vectors.
    const std::size_t rows = sectionCount_;
    const float* __restrict scaled = scaled_.data();
    const float keep = edgeKeep_[0];
    const float pulled = scaled[rows + 1] * edgeWeight_[0];  // zMin times the edge's weight
    float* __restrict shareUp = rowShareUp_.data();
    float* __restrict shareDown = rowShareDown_.data();
    float* __restrict shareLeft = rowShareLeft_.data();
    for (std::size_t r = 0; r < rows; ++r) {
        const float top = scaled[r] * keep + pulled;
        const float bottom = scaled[r + 1] * keep + pulled;
        const float zUp = top + top;
        const float zDown = bottom + bottom;
        const float zLeft = top + bottom;
        const float zRight = top + bottom;
        const float upDown = zUp * zDown;
        const float leftRight = zLeft * zRight;
        const float twiceOverD = 2.0f / (leftRight * (zUp + zDown) + upDown * (zLeft + zRight));
        const float across = leftRight * twiceOverD;
        shareUp[r] = zDown * across;
        shareDown[r] = zUp * across;
        shareLeft[r] = upDown * zRight * twiceOverD;
    }
    // An open nasal port reads its row's weights from the tables; a closed one reads nothing, and
    // the tables catch up when the shape rests.
    const std::size_t port = nasal_->portJunction();
    if (portOpen && port < rows) fillShareRow(port);
}

void WaveguideMesh::fillShareRow(std::size_t r) {
    const std::size_t first = r * rowStride_;
    std::fill_n(shareUp_.data() + first, rowStride_, rowShareUp_[r]);
    std::fill_n(shareDown_.data() + first, rowStride_, rowShareDown_[r]);
    std::fill_n(shareLeft_.data() + first, rowStride_, rowShareLeft_[r]);
}

void WaveguideMesh::fillSharesFromRows() {
    for (std::size_t r = 0; r < sectionCount_; ++r) fillShareRow(r);
}

void WaveguideMesh::setEndReflections(float glottis, float lips, float wall, float nostrils) {
    if (physical_) return;
    glottis_ = glottis;
    lips_ = lips;
    wall_ = wall;
    nasal_->nostrilReflection = nostrils;
}

void WaveguideMesh::makeLossless() {
    if (!physical_) return;
    physical_->makeLossless();
    if (physicalNasal_) physicalNasal_->makeLossless();
    shapeChanged();
}

void WaveguideMesh::sharePort() {
    if (!portStale_) return;
    portStale_ = false;
    // A glide reshapes the whole tract on every sample, but the port's row often keeps its two
    // profile points (the glide has not reached them, or the velum alone moves): then the shares
    // stand as they are.
    const std::size_t row = nasal_->portJunction();
    const PortRow now{row, powered_[row], powered_[row + 1], zMin_, weightSource_};
    if (portShared_ && *portShared_ == now) return;
    portShared_ = now;
    if (physical_) {
        // No width weights: one impedance across each row.
        port_->shareOutEvenly(powered_[row], powered_[row + 1]);
    } else {
        port_->shareOut(powered_[row], powered_[row + 1], zMin_, edgeKeep_.data(), edgeWeight_.data());
    }
}

double WaveguideMesh::portCoupling() const {
    const std::size_t row = nasal_->portJunction();
    if (physicalNasal_) {
        // The physical impedances are rho c / A, the square of the inverse diameter, the port's too.
        const double port = nasal_->portValue();
        return MeshNasalPort::coupling(port * port, powered_[row], powered_[row + 1]);
    }
    return MeshNasalPort::coupling(nasal_->portImpedance(), powered_[row], powered_[row + 1]);
}

double WaveguideMesh::portCouplingNow() {
    if (!physicalNasal_) return portCoupling();
    if (nasal_->portArea() != portImpedanceArea_) {
        portImpedanceArea_ = nasal_->portArea();
        const double port = nasal_->portValue();
        portImpedance_ = port * port;
    }
    const std::size_t row = nasal_->portJunction();
    return MeshNasalPort::coupling(portImpedance_, powered_[row], powered_[row + 1]);
}

double WaveguideMesh::waveEnergy() const {
    const std::size_t rows = sectionCount_;
    const std::size_t columns = columnCount_;
    // After a sample the tables hold what every junction sent through each of its ports.
    const float* up = table(sentUp);
    const float* left = table(sentLeft);
    const float* down = table(sentDown0 + older_);
    const float* right = table(sentRight0 + older_);
    double energy = 0.0;
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t j = 0; j < columns; ++j) {
            const std::size_t k = r * rowStride_ + j;
            energy += static_cast<double>(up[k]) * up[k] / zUp(r, j);
            energy += static_cast<double>(down[k]) * down[k] / zDown(r, j);
            energy += static_cast<double>(left[k]) * left[k] / zLeft(r, j);
            energy += static_cast<double>(right[k]) * right[k] / zRight(r, j);
        }
    }
    if (physical_ && physical_->fossae()) {
        const std::size_t r = physical_->fossaRow();
        energy += physical_->fossaEnergy(1.0 / zUp(r, 0) + 1.0 / zDown(r, 0) + 1.0 / zLeft(r, 0) +
                                         1.0 / zRight(r, 0));
    }
    if (physicalNasal_ && nasal_->open()) {
        // The physical branch counts its energy as sum A a^2, its admittances areas: its port
        // section's A_N stands for the row's sum of Y5.
        const double coupling = portCoupling();
        energy += port_->waveEnergy(coupling);
        energy +=
            port_->branchWidth(coupling, 1.0 / physicalNasal_->area()[0]) * physicalNasal_->waveEnergy();
    } else if (!physical_ && nasal_->open()) {
        const double coupling = portCoupling();
        energy += port_->waveEnergy(coupling);
        energy += port_->branchWidth(coupling, nasal_->portImpedance()) * nasal_->waveEnergy();
    }
    return energy;
}

void WaveguideMesh::clearWaves() {
    std::fill(waves_.data(), waves_.data() + waves_.size(), 0.0f);
    pendingExcitation_ = 0.0f;
    nasal_->clearWaves();
    port_->clear();
    if (physical_) physical_->clear();
    if (physicalNasal_) physicalNasal_->clear();
    if (physicalPort_) physicalPort_->clear();
    if (airflow_) airflow_->clear();
    TractModel::clearWaves();
}

double WaveguideMesh::advance(float e) {
    const std::size_t rows = sectionCount_;
    const std::size_t columns = columnCount_;
    const std::size_t total = junctions_;
    if (rows == 0 || columns == 0) return 0.0;

    float* up = table(sentUp);
    float* left = table(sentLeft);
    float* sentDown = table(sentDown0 + older_);
    float* sentRight = table(sentRight0 + older_);

    // The glottis row reads its up port from the margin before the down table: what it sent up,
    // returned nearly whole, plus the excitation of the last sample.
    const std::ptrdiff_t row = static_cast<std::ptrdiff_t>(rowStride_);
    if (physical_) {
        physical_->glottis(up, sentDown - row, pendingExcitation_);
    } else {
        for (std::ptrdiff_t j = 0; j < static_cast<std::ptrdiff_t>(columns); ++j) {
            sentDown[j - row] = glottis_ * up[j] + pendingExcitation_;
        }
    }
    // With air flowing, the voice follows the pressure across the glottis, and aspiration joins it.
    pendingExcitation_ = airflow_ ? airflow_->glottisWave(e) : e;
    // The lip row reads its down port from the margin after the up table: what it sent down,
    // returned inverted.
    const std::size_t lipRow = total - rowStride_;
    double radiated = 0.0;
    if (physical_) {
        radiated = physical_->lips(sentDown + lipRow, up + total);
        // A row's first junction reads its left port from the spare slot before it, its last
        // junction its right port from the spare slot after it (as in the classic walls below).
        physical_->walls(rowStride_, left, sentRight - 1, sentRight + columns - 1, left + columns);
    } else {
        for (std::size_t j = 0; j < columns; ++j) up[total + j] = lips_ * sentDown[lipRow + j];
        // The walls: a row's first junction reads its left port from the spare slot before it,
        // its last junction its right port from the spare slot after it. Each gets back what it
        // sent into the wall.
        for (std::size_t first = 0; first < total; first += rowStride_) {
            sentRight[static_cast<std::ptrdiff_t>(first) - 1] = wall_ * left[first];
            left[first + columns] = wall_ * sentRight[first + columns - 1];
        }
    }
    // An open velum: what the port row sent to the port at the last sample meets the nasal branch
    // at the port junction, which answers the row for this sample's sweep. Without a branch (a
    // nasal tract too short for one section) the physical mesh keeps the port closed.
    double nostrils = 0.0;
    const bool coupled = !physical_ || physicalNasal_;
    const bool wasOpen = coupled && nasal_->open();
    if (wasOpen) {
        sharePort();
        if (physicalNasal_) {
            nostrils = physicalPort_->advance(*port_, *physicalNasal_);
        } else {
            nostrils = port_->meetBranch(*nasal_, false) * 20.0 / nasal_->nostrilValue();
        }
    }
    // Shut: the port row is the mesh's own again, and the nose dies away behind the velum.
    const bool rang = !wasOpen && coupled && (physicalNasal_ ? physicalNasal_->ringing() : nasal_->ringing());
    if (rang) {
        nostrils = physicalNasal_ ? physicalNasal_->ringDown()
                                  : nasal_->ringDown(false) * 20.0 / nasal_->nostrilValue();
    }
    if (physicalNasal_) {
        physicalNasal_->followVelum();  // the port's coefficients follow the glide
    } else {
        nasal_->followVelum();
    }
    const bool open = coupled && nasal_->open();
    if (wasOpen && !open) {
        // Closed: the fifth ports fall silent with the branch.
        port_->clear();
        if (physicalPort_) physicalPort_->clear();
    }

    older_ = 1 - older_;
    float* down = table(sentDown0 + older_);
    const MeshWaves waves{total, rowStride_, up, left, sentDown, sentRight, down, table(sentRight0 + older_)};
    const MeshShares shares{shareUp_.data(), shareDown_.data(), shareLeft_.data()};
    if (physical_ && kernels_.scatterRows && rowStride_ >= kernels_.rowsFrom && sharesStale_) {
        // Without width weights every junction of a row has the same impedances and weights: while
        // the shape changes, one triple per row. The tables catch up when the shape rests.
        shareRows(open);
        sharesStale_ = false;
        tablesBehindRows_ = true;
        const MeshRowShares rowShares{rowShareUp_.data(), rowShareDown_.data(), rowShareLeft_.data()};
        kernels_.scatterRows(waves, rowShares);
    } else if (tablesBehindRows_ && !sharesStale_) {
        fillSharesFromRows();
        tablesBehindRows_ = false;
        kernels_.scatter(waves, shares);
    } else if (sharesStale_) {
        const MeshCorners corners{rows + 1,         rowStride_,         scaled_.data(), scaled_[rows + 1],
                                  edgeKeep_.data(), edgeWeight_.data(), corners_.data()};
        kernels_.reshapeAndScatter(waves, shares, corners);
        sharesStale_ = false;
    } else {
        kernels_.scatter(waves, shares);
    }
    if (physical_ && physical_->fossae()) {
        // The fossa row's junctions open into the piriform fossae (PhysicalMeshEnds.h).
        const std::size_t first = physical_->fossaRow() * rowStride_;
        physical_->scatterFossae({up + first, left + first, down + first, table(sentRight0 + older_) + first,
                                  sentDown + static_cast<std::ptrdiff_t>(first) - row});
    }
    if (open) {
        // The port row's junctions become five-port junctions (MeshNasalPort.h).
        sharePort();
        const std::size_t first = static_cast<std::size_t>(nasal_->portJunction()) * rowStride_;
        const MeshNasalPort::Row portRow{up + first,
                                         left + first,
                                         down + first,
                                         table(sentRight0 + older_) + first,
                                         sentDown + static_cast<std::ptrdiff_t>(first) - row,
                                         shareUp_.data() + first,
                                         shareDown_.data() + first};
        port_->scatterRow(portCouplingNow(), portRow);
    }

    // The constriction's sources join the waves the rows have just sent.
    if (airflow_) {
        airflow_->inject(up, down, rowStride_);
        radiated += airflow_->outsideOutput();
    }

    // The nostrils' volume velocity over the same reference area as the lips'. A closed port adds
    // nothing, not even the sign of a zero.
    if (physical_) return wasOpen || rang ? radiated + nostrils / PhysicalMeshEnds::referenceArea : radiated;
    // The lips let through (1 - r) of the down wave; the wall columns are left out. The output is
    // the sum over the inner columns of the 44.1 kHz grid (3 of them), the mesh's level at its
    // default rate. Other rates keep that level: their inner columns are averaged and counted as
    // three, since each carries the same plane wave and a finer grid has more of them (1 at
    // 22.05 kHz, 17 at 176.4 kHz), so a plain sum would make the same tract 17 times louder at the
    // top rate and clip it. At 44.1 kHz the factor is exactly 1: the sum, bit for bit. Scaling by
    // the lip diameter (20 / profile value) makes a wide mouth louder than a small one. The nostrils
    // take the same factor, so the balance of mouth and nose (and with it the zeros of their sum)
    // is the same at every rate.
    nostrils *= lipColumnsAtDefaultRate;
    if (columns < 3) return nostrils;
    double s = 0.0;
    for (std::size_t j = 1; j + 1 < columns; ++j)
        s += (1.0 - static_cast<double>(lipReflection)) * down[lipRow + j];
    s *= lipColumnsAtDefaultRate / static_cast<double>(columns - 2);
    return s * 20.0 / workingShape_->value(static_cast<std::int32_t>(rows)) + nostrils;
}

NoiseSources WaveguideMesh::noiseSources() const {
    return airflow_ ? airflow_->airflow().noiseSources() : NoiseSources{};
}
