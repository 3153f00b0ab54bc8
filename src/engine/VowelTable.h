#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "area/AreaFunction.h"
#include "models/SpeakerScale.h"

class AreaFunction;

// The tract shapes a run can glide between: eleven MRI vowels of one male speaker, the uniform
// reference tube "QWR", seven consonant postures and the nasal tract, all resampled onto the
// run's grid. A vowel index names a glide target (the panel's buttons); the nasal tract has none.
// The table also fixes the range the area sliders span: the largest and smallest profile values
// of the reference, the nasal tract and the eleven vowels. The consonants stay out of it, because
// their closures (areas near zero) would squeeze every vowel into a sliver of the slider's travel.
class VowelTable {
public:
    struct Entry {
        const char* name;     // area-function name, as the data directory lays it out
        int vowelIndex;       // the index changeVowel takes; -1 for the nasal tract
        const char* caption;  // how the user calls it ("bart - A"); empty for the nasal tract
    };

    static constexpr int shapeCount = 20;
    // Load positions 0 .. 12 (reference, nasal tract, eleven vowels) set the slider range.
    static constexpr int rangeShapeCount = 13;
    // Vowel indices run from 0 to 18.
    static constexpr std::uint32_t vowelIndexCount = 19;

    // The 20 shapes in load order.
    static const std::array<Entry, shapeCount>& entries();

    // The vowel index the user means by `name`: a caption ("beet - i"), its example word ("beet",
    // any case), its phonetic symbol ("i", exact case: "i" and "I" differ), its shape's file name
    // ("i-beet", "m-mit", exact case) or an index "#0" .. "#18". Captions, words, symbols and file
    // names win over numbers ("3" is the symbol of "bird - 3"); a bare number that matches none of
    // them ("7") is taken as an index.
    static std::optional<std::uint32_t> findVowel(std::string_view name);
    // The caption of a vowel index ("beet - i"), or an empty string outside 0 .. 18.
    static std::string captionOf(std::uint32_t vowelIndex);

    // Loads all 20 shapes with `tractSections` sections each (tractSections + 1 points), the
    // measured sections placed on them as `placement` says.
    // The speaker's scale lays each shape out as a woman's or a child's (SpeakerScale.h).
    explicit VowelTable(std::uint16_t tractSections,
                        AreaFunction::Placement placement = AreaFunction::Placement::Spread,
                        const SpeakerScale& speaker = SpeakerScale{});
    ~VowelTable();

    VowelTable(const VowelTable&) = delete;
    VowelTable& operator=(const VowelTable&) = delete;

    // The glide target for a vowel index, or null outside 0 .. 18.
    const AreaFunction* shapeForVowel(std::uint32_t vowelIndex) const;
    // The shape at a load position 0 .. 19.
    const AreaFunction& shapeAt(int loadPosition) const;

    float maxArea() const { return maxArea_; }
    float minArea() const { return minArea_; }

    // Plain-language messages for shapes whose file could not be read.
    std::vector<std::string> missingFiles() const;
    // The paths of shapes read from the installed copy beside the program because the working
    // directory had no such file.
    std::vector<std::string> installedFiles() const;

private:
    std::array<std::unique_ptr<AreaFunction>, shapeCount> shapes_;
    std::array<int, vowelIndexCount> loadPositionOfVowel_{};
    float maxArea_ = 0.0f;
    float minArea_ = 100000.0f;
};
