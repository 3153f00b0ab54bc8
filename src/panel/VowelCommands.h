#pragma once

#include <cstdint>

// The vowel commands: the button (or command) identifier, its caption, and the entry of the
// vowel table it glides to. The captions pair an example word with the vowel's SAMPA symbol.
struct VowelCommand {
    int command;
    const char* name;
    std::uint32_t vowelIndex;
};
inline constexpr VowelCommand vowelCommands[] = {
    {1006, "bird - 3", 1},
    {1008, "bart - A", 2},
    {1049, "bat - ae", 3},
    {1050, "ball - O", 4},
    {1051, "but - V", 5},
    {1052, "bet - E", 6},
    {1053, "beet - i", 7},
    {1054, "bit - I", 8},
    {1055, "bod - Q", 9},
    {1056, "food - u", 10},
    {1057, "foot - U", 11},
    {1066, "QWR", 0},
    // Consonant postures reachable as commands only; no button issues them.
    {1060, "leg - l", 13},
    {1061, "mit - m", 14},
    {1062, "ing - N", 15},
    {1063, "not - n", 16}};
inline constexpr int vowelButtonCount = 12;

// The command of that identifier, or null.
inline const VowelCommand* findVowelCommand(int command) {
    for (const VowelCommand& vowel : vowelCommands)
        if (vowel.command == command) return &vowel;
    return nullptr;
}
