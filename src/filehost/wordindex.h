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

/// A fixed set of words looked for in code lines: which of them stand on a line as whole words,
/// in any letter case, by the same rule as WordIndex. For a search of a few thousand names
/// over a whole project, which then needs no index of every word of every module.
class WordSet {
public:
    /// `words`: upper-cased words of word characters only, each once; word k is found as k.
    explicit WordSet(const std::vector<std::string> &words);
    bool empty() const { return m_count == 0; }
    /// Appends to `hits` the index of each word of the set that stands on the line, once for each
    /// time it does.
    void scanLine(std::string_view text, std::vector<std::uint32_t> &hits) const;

private:
    struct Slot {
        std::uint64_t hash = 0; ///< 0: empty
        std::uint32_t off = 0;  ///< first character in m_chars
        std::uint32_t len = 0;
        std::uint32_t word = 0; ///< index in the constructor's list
    };
    std::vector<Slot> m_slots;
    std::string m_chars;
    std::size_t m_count = 0;
    std::uint64_t m_lengths = 0; ///< bit n set when a word of length n (n < 63), bit 63: longer
};

} // namespace tolvane
