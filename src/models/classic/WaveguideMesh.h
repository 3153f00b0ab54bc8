#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "models/TractModel.h"
#include "models/classic/MeshKernels.h"
#include "realtime/AlignedFloats.h"

class MeshAirflow;
class MeshNasalPort;
class NasalBranch;
class PhysicalMeshEnds;
class PhysicalMeshPort;
class PhysicalNasalBranch;

// The two-dimensional vocal tract: a rectilinear digital waveguide mesh (Van Duyne and Smith
// 1993) of N rows along the tract by W columns across it, every junction a four-port scattering
// junction joined to its neighbours by one-sample waveguides. The grid keeps its size; the tract
// shape sets the impedance of each waveguide instead (after Mullen, Howard and Murphy 2006).
// Along the tract the impedance follows the powered profile; across it, each row is blended from
// its own impedance at the centre towards the smallest impedance of the shape at the side walls,
// with the raised-cosine weights of the width, so that a narrow section becomes a tube with a
// soft, open-sided core rather than a hard channel. The glottis row takes the excitation into every
// column, the ends and the side walls reflect with fixed factors, and the output is the pressure
// leaving the lip row through its inner columns. With the velum open a one-dimensional nasal
// branch (NasalBranch.h) joins every junction of the port's row through a fifth port
// (MeshNasalPort.h), and what the nostrils radiate joins the lips' output.
//
// Every sample the mesh moves about 1200 junctions' waves at the highest rate, so it is laid out
// for the vector units: the waves of the last sample are its whole state, kept in six flat,
// aligned tables, and one sample is a single flat loop over all junctions that reads what each
// neighbour sent and writes what leaves (MeshKernels.h); the ends and the walls are a few
// reflected values put where that loop reads them. The scatter weights (each port's share of the
// junction's admittance) change only with the shape; after a change the next sample computes them
// on its way, one division per junction. The loop is compiled for each vector unit, and the mesh
// uses the widest the processor has.
//
// With the physical acoustics chosen for the run, every waveguide of a row has the impedance
// rho c / A of that section, the same across the width (the raised-cosine blending towards the
// widest section would squeeze the contrast between wide and narrow sections), and the lips, the
// side walls and the glottis are those of PhysicalMeshEnds: the lips' radiation load, yielding
// walls and the radiated sound as output. The nasal branch is then the physical one
// (PhysicalNasalBranch.h: yielding walls, losses, the nostrils' radiation load), met by the port
// row's fifth ports at a junction with the port's wall (PhysicalMeshPort.h), and the nostrils'
// volume velocity joins the lips' in the output. When the run lets the air flow, the lungs drive a
// mean flow through the glottis and the narrowest row, and its sources (the voice's drive, the
// turbulence noise, the release's transient) enter the rows they belong to (MeshAirflow.h); the
// classic acoustics have no airflow.
class WaveguideMesh : public TractModel {
public:
    explicit WaveguideMesh(SynthSettings* settings);
    ~WaveguideMesh() override;

    // Impedances of every waveguide from the powered profile and the width weights; the scatter
    // weights follow at the next sample. Reads the raised-cosine table, so it is meaningful after
    // buildSources.
    void shapeChanged() override;

    // Impedance of the waveguide behind each port of junction (row, column): the mean of the two
    // corners it joins. The waveguide between two junctions is one and the same seen from either
    // side.
    float zUp(std::size_t row, std::size_t column) const {
        return mean(corner(row, column), corner(row, column + 1));
    }
    float zDown(std::size_t row, std::size_t column) const {
        return mean(corner(row + 1, column), corner(row + 1, column + 1));
    }
    float zLeft(std::size_t row, std::size_t column) const {
        return mean(corner(row, column), corner(row + 1, column));
    }
    float zRight(std::size_t row, std::size_t column) const {
        return mean(corner(row, column + 1), corner(row + 1, column + 1));
    }

    // Runs the inner loop on the given vector unit instead of the widest one (tests and the
    // benchmark compare them); a unit the processor lacks gives the baseline.
    void useVectorUnit(VectorUnit unit);
    VectorUnit vectorUnit() const { return unit_; }
    // The physical boundaries when the run's acoustics are physical, else null.
    const PhysicalMeshEnds* physical() const { return physical_.get(); }

    // The nasal tract, a 1D branch whose port opens across one row (silent and skipped while the
    // velum is closed).
    const NasalBranch& nasalBranch() const { return *nasal_; }
    NasalBranch& nasalBranch() { return *nasal_; }
    // The physical nasal branch when the run's acoustics are physical, else null.
    const PhysicalNasalBranch* physicalNasalBranch() const { return physicalNasal_.get(); }
    // The airflow (MeshAirflow.h) when the run lets the air flow through the physical mesh, else null.
    const MeshAirflow* airflow() const { return airflow_.get(); }
    NoiseSources noiseSources() const override;

    // The reflections of the glottis end, the lips, the side walls and the nostrils, classic
    // acoustics only. Tests of energy close them all with +1, a lossless mesh; the model keeps the
    // factors below (the nostrils the lips').
    void setEndReflections(float glottis, float lips, float wall, float nostrils);
    // Physical acoustics only: closes the glottis, the lips and the nostrils rigidly and makes
    // every wall rigid and every section free of losses, the nasal branch's too (tests of energy).
    void makeLossless();
    // The energy the waves hold after a sample: every wave on its waveguide squared over the
    // waveguide's impedance, sum a^2 / z, over the mesh, the port's fifth ports and the branch.
    double waveEnergy() const;

    static constexpr float glottisReflection = 0.97f;
    static constexpr float lipReflection = -0.9f;
    static constexpr float wallReflection = 0.94f;
    // The inner lip columns of the grid at 44.1 kHz: the output is their sum there, and every
    // other rate is scaled to the same level (see the lip output in WaveguideMesh.cpp).
    static constexpr double lipColumnsAtDefaultRate = 3.0;

protected:
    double advance(float e) override;
    void clearWaves() override;

private:
    // The wave tables. Up and left are updated in place: the scatter reads them one row or one
    // junction ahead, where the old values still stand. Down and right are read one row or one
    // junction behind, where the loop has already written, so each alternates between two tables.
    enum Table { sentUp, sentLeft, sentDown0, sentDown1, sentRight0, sentRight1, tableCount };
    float* table(int which) { return waves_.data() + which * tableStride_ + margin_; }
    const float* table(int which) const { return waves_.data() + which * tableStride_ + margin_; }

    // The corner on a profile point and a column edge: the point's impedance pulled towards zMin
    // by the edge's width weight.
    float corner(std::size_t point, std::size_t edge) const {
        return powered_[point] * edgeKeep_[edge] + zMin_ * edgeWeight_[edge];
    }
    static float mean(float a, float b) { return (a + b) * 0.5f; }

    // Junctions are kept in rows of W + 1: the last of each row is a spare (MeshKernels.h).
    std::size_t rowStride_ = 0;    // W + 1
    std::size_t junctions_ = 0;    // N x (W + 1)
    std::size_t margin_ = 0;       // floats before and after each wave table: more than a row
    std::size_t tableStride_ = 0;  // floats from one wave table to the next
    AlignedFloats waves_;
    int older_ = 0;  // which of the two down (and right) tables holds the last sample's waves
    // The excitation enters the glottis row on the way from one scatter to the next.
    float pendingExcitation_ = 0.0f;

    AlignedFloats shareUp_, shareDown_, shareLeft_;  // scatter weights (MeshShares)
    // The physical acoustics: one weight triple per row (MeshRowShares); the tables above hold
    // only the port row's, for the nasal port.
    // With the vector unit's row kernel (MeshKernels::scatterRows) a glide runs on them alone, and
    // the tables are filled from them once the shape rests (tablesBehindRows_).
    std::vector<float> rowShareUp_, rowShareDown_, rowShareLeft_;
    bool tablesBehindRows_ = false;
    void shareRows(bool portOpen);
    void fillShareRow(std::size_t row);
    void fillSharesFromRows();
    bool sharesStale_ = false;  // the shape changed since they were computed

    std::vector<float> powered_;                      // profile points raised to areaPower, N + 1
    float zMin_ = 1.0f;                               // the smallest impedance of the shape as loaded
    const ExcitationSource* weightSource_ = nullptr;  // the table the edge weights were read from
    std::vector<float> edgeWeight_;  // W + 1 width weights; the edge past the last column is 0
    std::vector<float> edgeKeep_;    // 1 - weight: how much of a point's own impedance remains
    std::vector<float> scaled_;      // the powered points divided by the common scale, and zMin last
    AlignedFloats corners_;          // (N + 1) x (W + 1) corner impedances, scaled, and one more

    VectorUnit unit_ = VectorUnit::Baseline;
    MeshKernels kernels_{};
    std::unique_ptr<NasalBranch> nasal_;
    std::unique_ptr<MeshNasalPort> port_;  // the port row's fifth ports
    bool portStale_ = true;                // the shape changed since the port's shares were taken
    std::unique_ptr<PhysicalMeshEnds> physical_;
    std::unique_ptr<PhysicalNasalBranch> physicalNasal_;  // the nasal branch in the physical acoustics
    std::unique_ptr<PhysicalMeshPort> physicalPort_;      // its junction with the port row
    std::unique_ptr<MeshAirflow> airflow_;                // lungs, mean flow and noise (physical only)
    float glottis_ = glottisReflection;
    float lips_ = lipReflection;
    float wall_ = wallReflection;

    // The port's shares of the row from the present shape (MeshNasalPort::shareOut), if stale and
    // the port's row differs from the one they were taken from.
    void sharePort();
    struct PortRow {
        std::size_t row;
        float glottisSide, lipSide, zMin;
        const ExcitationSource* weights;
        bool operator==(const PortRow&) const = default;
    };
    std::optional<PortRow> portShared_;
    // The port row's coupling (MeshNasalPort::coupling) from the present shape and port.
    double portCoupling() const;
    // The same on the audio thread. In the physical acoustics the port's impedance (a square root
    // and a division from its area) is kept until the velum moves the port.
    double portCouplingNow();
    float portImpedanceArea_ = -1.0f;  // the port area the impedance below was taken for
    double portImpedance_ = 0.0;
};
