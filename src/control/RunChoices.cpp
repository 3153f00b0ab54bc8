/*
 * Parses a --say list into sequence steps, each holding a vowel index, a hold time and an optional
 * velum area. Items come from the shared list splitter and are checked one by one. The first bad
 * item stops the parse with a one-line message, and steps keeps the items before it.
 */
#include "control/RunChoices.h"

#include "control/NumberText.h"
#include "engine/VowelTable.h"

using numbertext::parseNumber;
using numbertext::trimmed;

bool parseVowelSequence(std::string_view text, double defaultSeconds, std::vector<RunChoices::Step>& steps,
                        std::string& error) {
    steps.clear();
    for (const std::string_view item : numbertext::listItems(text)) {
        if (item.empty()) {
            error = "--say has an empty item; write e.g. \"bart - A:0.8, beet - i:0.8\"";
            return false;
        }
        RunChoices::Step step;
        step.seconds = defaultSeconds;
        std::string_view name = item;
        // The seconds follow the last colon. For "m-mit+velum=1.0:0.3" this splits off 0.3 and
        // leaves "m-mit+velum=1.0" for the velum check below.
        const std::size_t colon = item.rfind(':');
        if (colon != std::string_view::npos) {
            name = trimmed(item.substr(0, colon));
            // A hold must be positive: stepFrames adds the steps' seconds to find each step's end
            // frame, so zero would leave a step with no frames.
            if (!parseNumber(item.substr(colon + 1), step.seconds) || step.seconds <= 0.0) {
                error =
                    "--say: \"" + std::string(item) + "\" needs a positive number of seconds after the colon";
                return false;
            }
        }
        // "name + velum = AREA": no vowel name holds a plus sign.
        const std::size_t plus = name.find('+');
        if (plus != std::string_view::npos) {
            const std::string_view setting = name.substr(plus + 1);
            const std::size_t equals = setting.find('=');
            double area = 0.0;
            if (equals == std::string_view::npos || trimmed(setting.substr(0, equals)) != "velum" ||
                !parseNumber(setting.substr(equals + 1), area) || area < 0.0 || area > maxSequenceVelumArea) {
                error = "--say: \"" + std::string(item) +
                        "\" needs a velum area from 0 to 2 (cm²) after +velum=, e.g. \"m-mit+velum=1.0:0.3\"";
                return false;
            }
            // Without a +velum part, velumArea stays NaN, which beginStep reads as leaving the
            // port where it was.
            step.velumArea = static_cast<float>(area);
            name = trimmed(name.substr(0, plus));
        }
        // The vowel name is looked up only after the colon and plus parts are cut off, so "m-mit"
        // is looked up here, not the whole item.
        const auto index = VowelTable::findVowel(name);
        if (!index) {
            error = "--say: unknown vowel \"" + std::string(name) +
                    "\" (see --list-vowels for the names, e.g. \"beet - i\", \"beet\", \"i\" or #7)";
            return false;
        }
        step.vowelIndex = *index;
        steps.push_back(step);
    }
    return true;
}
