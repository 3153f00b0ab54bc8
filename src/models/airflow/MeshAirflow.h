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
// - a source beyond the lip row (a constriction at the lips) radiates directly, as the chain's;
// - the narrowest point's waveguide, the channel itself, loses its flow to the channel's viscous
//   resistance (a shut channel would otherwise keep the flow its closing drove in).
//
// The side waves are left alone: a row-wide source drives no flow across the tract.
//
// The mean flow takes a gliding shape at most every Airflow::reshapeSeconds (0.1 ms), as the
// chain's does. No allocation after construction.
class MeshAirflow {
public:
    // Allocates: before the run.
    MeshAirflow(const SynthSettings* settings, std::size_t rows, std::size_t columns, double sampleRate,
                double rowLength);

    // The row of the velopharyngeal port (air leaks through the nose when it opens behind the
    // constriction).
    void setNasalPort(std::size_t row) { flow_.setNasalPort(row); }
    // The tract's new shape (N + 1 profile values, inverse diameters in 1/m), as Airflow takes it.
    void reshape(const float* profile) { flow_.reshape(profile); }
    void clear() { flow_.clear(); }

    // One sample's mean flow; returns the excitation the glottis row takes (the voice scaled by
    // the pressure across the glottis, and aspiration when the glottis is spread).
    float glottisWave(float e) { return static_cast<float>(flow_.glottisWave(e)); }
    // After the mesh's sweep: adds the sources to the waves the rows sent at this sample. `up` and
    // `down` are the tables of the whole mesh, rows `stride` junctions apart.
    void inject(float* up, float* down, std::size_t stride) const;
    // What a source in front of the lips adds to the radiated sound, in the output's units of
    // PhysicalMeshEnds (the lip volume velocity over its reference area).
    double outsideOutput() const;

    const Airflow& airflow() const { return flow_; }

private:
    Airflow flow_;
    std::size_t rows_;
    std::size_t columns_;
    double sampleRate_;
};
