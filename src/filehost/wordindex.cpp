/*
 * Indexes and matches whole words of code lines with open-addressing hash tables, treating letter
 * case as equal. forEachWord cuts a line into runs of word characters and hashes each run's
 * upper-cased bytes as it reads. WordIndex::addLine stores each new word once and records the line
 * it was last seen on, and lastLineOf reads that line back. WordSet instead fills its table once
 * in the constructor, and scanLine reports which of those words appear on a line. Both tables rely
 * on finishHash leaving 0 free to mark an empty slot.
 */
#include "filehost/wordindex.h"

#include "text/codepage.h"

#include <algorithm>

namespace tolvane {
namespace {

constexpr std::uint64_t kFnvOffset = 1469598103934665603ULL;
constexpr std::uint64_t kFnvPrime = 1099511628211ULL;

/// Final mix of an FNV-1a hash; odd, so that 0 marks an empty slot.
std::uint64_t finishHash(std::uint64_t h)
{
    // This mix runs on the unfinished FNV-1a hash. Setting the low bit makes every stored hash
    // nonzero, so a hash can never be mistaken for the empty marker 0.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return h | 1;
}

/// Each byte's upper case when it is a word character, else 0: one look-up a character.
struct WordFold {
    // The table is built once, when kFold is initialised. A separator byte maps to 0, which is how
    // forEachWord finds where a word ends.
    unsigned char upper[256];
    WordFold()
    {
        for (int c = 0; c < 256; ++c)
            upper[c] = isWordChar1252(static_cast<char>(c))
                           ? static_cast<unsigned char>(upper1252(static_cast<char>(c)))
                           : 0;
    }
    unsigned char operator()(char c) const { return upper[static_cast<unsigned char>(c)]; }
};
const WordFold kFold;

/// True when the stored upper-cased word equals `word` in any letter case.
bool sameWord(const char *stored, const char *word, std::uint32_t len)
{
    // Only `word` is folded here. `stored` was folded when it was copied into m_chars.
    for (std::uint32_t k = 0; k < len; ++k)
        if (static_cast<unsigned char>(stored[k]) != kFold(word[k]))
            return false;
    return true;
}

/// Calls `word(start, len, hash)` for each word of `text`, hashed upper-cased as it is read (the
/// hash not yet finished: see finishHash), without copying its characters.
template <class Word>
inline void forEachWord(std::string_view text, Word &&word)
{
    const char *p = text.data();
    const char *const end = p + text.size();
    while (p < end) {
        unsigned char c = kFold(*p);
        if (!c) {
            ++p;
            continue;
        }
        const char *const start = p;
        std::uint64_t h = kFnvOffset;
        do {
            // The folded byte is hashed, so "Dim" and "DIM" give the same hash.
            h = (h ^ c) * kFnvPrime;
            ++p;
        } while (p < end && (c = kFold(*p)) != 0);
        word(start, static_cast<std::uint32_t>(p - start), h);
    }
}

} // namespace

void WordIndex::clear()
{
    m_slots.clear();
    m_chars.clear();
    m_count = 0;
}

void WordIndex::grow()
{
    std::vector<Slot> old = std::move(m_slots);
    // Small to start: a project of 20,000 small modules keeps 20,000 of these tables.
    m_slots.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    const std::size_t mask = m_slots.size() - 1;
    for (const Slot &w : old) {
        if (!w.hash)
            continue;
        std::size_t k = w.hash & mask;
        // Linear probing ends because the table is never more than half full.
        while (m_slots[k].hash)
            k = (k + 1) & mask;
        m_slots[k] = w;
    }
}

void WordIndex::addLine(std::string_view text, std::uint32_t line)
{
    // A word's characters are copied only when it is new.
    forEachWord(text, [&](const char *start, std::uint32_t len, std::uint64_t h) {
        h = finishHash(h);
        // The check runs before probing, so at least one empty slot always exists. With 32 words
        // in 64 slots, adding a 33rd gives 66 > 64, and the table grows to 128.
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t s = h & mask;; s = (s + 1) & mask) {
            Slot &slot = m_slots[s];
            if (!slot.hash) {
                slot.hash = h;
                slot.off = static_cast<std::uint32_t>(m_chars.size());
                slot.len = len;
                slot.last = line;
                for (const char *k = start; k < start + len; ++k)
                    m_chars += static_cast<char>(kFold(*k));
                ++m_count;
                break;
            }
            if (slot.hash == h && slot.len == len &&
                sameWord(m_chars.data() + slot.off, start, len)) {
                // Lines arrive in ascending order, so overwriting this field keeps the last line
                // the word was seen on.
                slot.last = line;
                break;
            }
        }
    });
}

std::uint32_t WordIndex::lastLineOf(std::string_view word) const
{
    if (m_slots.empty())
        return 0;
    std::uint64_t h = kFnvOffset;
    // upper1252 is applied directly here rather than kFold. For a word made only of word
    // characters, both give the same hash that addLine stored.
    for (char c : word)
        h = (h ^ static_cast<unsigned char>(upper1252(c))) * kFnvPrime;
    h = finishHash(h);
    const std::size_t mask = m_slots.size() - 1;
    const auto len = static_cast<std::uint32_t>(word.size());
    for (std::size_t s = h & mask;; s = (s + 1) & mask) {
        const Slot &slot = m_slots[s];
        if (!slot.hash)
            return 0;
        if (slot.hash == h && slot.len == len &&
            sameWord(m_chars.data() + slot.off, word.data(), len))
            return slot.last;
    }
}

WordSet::WordSet(const std::vector<std::string> &words)
{
    std::size_t size = 64;
    // The table is at least twice the word count plus two. For example, 100 words need 202 slots,
    // which rounds up to 256. That keeps free slots available for probing to stop at.
    while (size < words.size() * 2 + 2)
        size *= 2;
    m_slots.assign(size, Slot{});
    const std::size_t mask = size - 1;
    for (std::size_t w = 0; w < words.size(); ++w) {
        const std::string &word = words[w];
        if (word.empty())
            continue;
        std::uint64_t h = kFnvOffset;
        for (char c : word)
            h = (h ^ kFold(c)) * kFnvPrime;
        h = finishHash(h);
        std::size_t s = h & mask;
        while (m_slots[s].hash)
            s = (s + 1) & mask;
        Slot &slot = m_slots[s];
        slot.hash = h;
        slot.off = static_cast<std::uint32_t>(m_chars.size());
        slot.len = static_cast<std::uint32_t>(word.size());
        slot.word = static_cast<std::uint32_t>(w);
        for (char c : word)
            m_chars += static_cast<char>(kFold(c));
        // Every word of 63 or more characters shares bit 63. Such a word only passes this filter
        // and is still compared in full.
        m_lengths |= std::uint64_t{1} << std::min<std::size_t>(word.size(), 63);
        ++m_count;
    }
}

void WordSet::scanLine(std::string_view text, std::vector<std::uint32_t> &hits) const
{
    const std::size_t mask = m_slots.size() - 1;
    forEachWord(text, [&](const char *start, std::uint32_t len, std::uint64_t h) {
        // This cheap check skips most words of a line before the hash is finished or any slot is
        // probed. With an empty set, no bits are set and every word returns here.
        if (!(m_lengths & (std::uint64_t{1} << std::min<std::uint32_t>(len, 63))))
            return; // no word of the set is this long
        h = finishHash(h);
        for (std::size_t s = h & mask;; s = (s + 1) & mask) {
            const Slot &slot = m_slots[s];
            if (!slot.hash)
                break;
            if (slot.hash == h && slot.len == len &&
                sameWord(m_chars.data() + slot.off, start, len)) {
                hits.push_back(slot.word);
                break;
            }
        }
    });
}

} // namespace tolvane
