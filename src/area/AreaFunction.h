#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "area/CountedArray.h"
#include "area/InputFile.h"

// One vocal-tract shape: the cross-sectional areas from glottis to lips, read from a text file of
// areas in cm² and resampled onto the model's spatial grid as inverse equivalent diameters (1/m).
// Raised to the area power these profile values act as the sections' impedances. The working
// shape of a model is edited in place by glides and sliders, so this is a mutable profile;
// maxValue and minValue describe the shape as it was loaded.
class AreaFunction {
public:
    // Where the measured sections land on the model's points.
    // - Spread (the classic acoustics): raw value k at point k (m - 1) / (n - 1), so the first and
    //   last measured sections sit on the grid's end points.
    // - Centred (the physical acoustics): the file's n sections are taken as equal lengths end to
    //   end over the tract, section k centred at (k + 1/2) / n of its length, and every point reads
    //   the shape where it lies along the tube. Spread gives the first and last measured sections
    //   only the half section at each end of the grid: a narrow larynx tube then sits closer to
    //   the glottis than measured, and the cavity between them (the weak back-cavity F3 of /O/)
    //   resonates 15 to 20 % high.
    enum class Placement { Spread, Centred };

    // Loads ".\InputFiles\VowelAreaFunctions\" + name + ".txt" (see InputLocator) and resamples it
    // onto sectionCount + 1 points.
    AreaFunction(const std::string& name, std::uint16_t sectionCount,
                 Placement placement = Placement::Spread);

    // A shape given as `areas` (cm², glottis to lips, at least one open), resampled the same way
    // onto sectionCount + 1 points; its path() is `name`. Areas are taken as checkAreas says.
    AreaFunction(const std::vector<float>& areas, std::uint16_t sectionCount, Placement placement,
                 const std::string& name);

    // Reads an area file (white-space separated areas in cm², glottis to lips) without any
    // search: the file as named. False with the reason in plain words ("line 3: \"x\" is not a
    // number") when it cannot be used.
    static bool readAreaFile(const std::filesystem::path& path, std::vector<float>& areas,
                             std::string& problem);
    // Why a list of areas is no tract shape (empty, a negative or non-finite area, every area
    // zero, more than 65535), in plain words; empty when it is one.
    static std::string checkAreas(const std::vector<float>& areas);

    // The range of profile values a loaded shape holds: the inverse diameter of a closed section
    // (0.1 mm, also taken for anything narrower) and of the widest one admitted (10 m). Raised to
    // any area power from 1 to 4 these stay finite, non-zero single-precision impedances.
    static constexpr float closedValue = 10000.0f;
    static constexpr float widestValue = 0.1f;
    virtual ~AreaFunction();

    AreaFunction(const AreaFunction&) = delete;
    AreaFunction& operator=(const AreaFunction&) = delete;

    // Profile value i (inverse diameter, 1/m); 0.0 outside the profile.
    float value(std::int32_t index) const { return profile_.get(index); }
    void setValue(std::int32_t index, float value) { profile_.set(index, value); }
    CountedArray<float>& profile() { return profile_; }
    const CountedArray<float>& profile() const { return profile_; }

    const std::string& path() const { return path_; }
    float maxValue() const { return maxValue_; }
    float minValue() const { return minValue_; }
    std::uint16_t readCount() const { return readCount_; }
    std::uint16_t pointCount() const { return pointCount_; }

    // True when the file could not be used (missing, unreadable, or refused: no areas, a word that
    // is not an area, comma decimals, every area zero); the shape is then the fallback uniform tube
    // and the engine names the file and problem() to the user.
    bool fileMissing() const { return status_ != InputFile::Status::Ready; }
    InputFile::Status status() const { return status_; }
    // Why the file is not used, in plain words naming the line ("line 3: \"nan\" is not a finite
    // area"); empty when it is.
    const std::string& problem() const { return problem_; }
    // True when the working directory had no such file and the installed copy was read instead.
    bool usedInstalledCopy() const { return installedCopy_; }

private:
    void resample(CountedArray<float> diameters, Placement placement);

    std::string path_;
    CountedArray<float> profile_;
    float maxValue_ = 0.0f;
    float minValue_ = 100000.0f;
    std::uint16_t readCount_ = 0;
    std::uint16_t pointCount_ = 0;
    InputFile::Status status_ = InputFile::Status::Missing;
    std::string problem_;
    bool installedCopy_ = false;
};
