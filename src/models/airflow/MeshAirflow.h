#pragma once

#include <cstddef>
#include <vector>

#include "models/airflow/Airflow.h"

class SynthSettings;

// Airflow in the two-dimensional mesh of the physical acoustics: the same lungs, glottis, mean flow
// and turbulence sources as the chain's (Airflow), on the same profile. The mesh's rows lie
// between profile points as the chain's junctions do and are `rowLength` cm apart, so the
// constriction, its obstacle and its exit are rows of the mesh, and the flow sees the areas the
// row widths stand for. Every column of a row carries the row's plane wave as the chain's junction
// does (the glottis drives each column with the whole excitation, the lips take the mean), so a
// source enters the mesh as the chain's enters its junction, once in every column of its row:
//
// - the voice and the aspiration leave the glottis as glottisWave's excitation;
// - the constriction's noise, a dipole, pushes half its pressure onto the obstacle row's down
//   waves (towards the lips) and pulls half from its up waves, across the whole row;
// - the release's flow transient, a monopole, raises the exit row's down and up waves alike;
// - a source beyond the lip row (a constriction at the lips) radiates directly, as the chain's.
//
// The side waves are left alone: a row-wide source drives no flow across the tract.
//
// The mean flow is slow beside the acoustics: while the shape glides, its resistances, its cavity
// and the sources' rows are taken anew at most every `reshapeSeconds` (0.1 ms, a control rate of
// 10 kHz), not on every sample; the last shape of a glide is taken at most that late. The flow
// itself is solved on every sample. (Taken on every sample, the flow cost the mesh at 176.4 kHz
// some 35 % more while gliding.) No allocation after construction.
class MeshAirflow {
public:
    // Allocates: before the run.
    MeshAirflow(const SynthSettings* settings, std::size_t rows, std::size_t columns, double sampleRate,
                double rowLength);

    // The row of the velopharyngeal port (air leaks through the nose when it opens behind the
    // constriction).
    void setNasalPort(std::size_t row) { flow_.setNasalPort(row); }
    // The shape is taken anew at most this often while it changes, s.
    static constexpr double reshapeSeconds = 1e-4;

    // The tract's new shape (N + 1 profile values, inverse diameters in 1/m): taken at once if the
    // last was taken reshapeSeconds ago or more, else kept until then.
    void reshape(const float* profile);
    void clear() { flow_.clear(); }

    // One sample's mean flow; returns the excitation the glottis row takes (the voice scaled by
    // the pressure across the glottis, and aspiration when the glottis is spread).
    float glottisWave(float e) {
        if (++sinceReshape_ >= interval_ && pending_) takeShape();
        return static_cast<float>(flow_.glottisWave(e));
    }
    // After the mesh's sweep: adds the sources to the waves the rows sent at this sample. `up` and
    // `down` are the tables of the whole mesh, rows `stride` junctions apart.
    void inject(float* up, float* down, std::size_t stride) const;
    // What a source in front of the lips adds to the radiated sound, in the output's units of
    // PhysicalMeshEnds (the lip volume velocity over its reference area).
    double outsideOutput() const;

    const Airflow& airflow() const { return flow_; }

private:
    Airflow flow_;
    void takeShape();

    std::size_t rows_;
    std::size_t columns_;
    double lipArea_ = 0.0;        // cm^2
    std::vector<float> profile_;  // the shape waiting to be taken
    bool pending_ = false;
    unsigned interval_ = 1;      // samples in reshapeSeconds
    unsigned sinceReshape_ = 0;  // samples since the shape was last taken
};
