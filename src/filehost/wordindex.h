/// \file The words of a module's code and the last line each one stands on: whole-word,
/// any-case searches from a line on are one look-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

/// An open-addressing table of the upper-cased (Windows-1252) words of the lines added, each
/// with the last line it occurs on. A word is a run of word characters (isWordChar1252).
class WordIndex {
public:
    void clear();
    /// Adds the words of one line; lines are added in ascending order.
    void addLine(std::string_view text, std::uint32_t line);
    /// The last line holding `word` (word characters only, any letter case), or 0.
    std::uint32_t lastLineOf(std::string_view word) const;

private:
    /// A slot with hash 0 is empty (stored hashes are odd).
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t off = 0; ///< first character in m_chars
        std::uint32_t len = 0;
        std::uint32_t last = 0; ///< last line holding the word
    };
    void grow();

    std::vector<Slot> m_slots;
    std::string m_chars; ///< the words' characters, one after another
    std::size_t m_count = 0;
};

} // namespace tolvane
