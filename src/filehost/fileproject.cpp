/*
 * Implements the file-based object model. Load errors carry the file and the line, and components
 * hand their questions about bytes and diffs to their SourceText. The collections number their
 * items from 1 and look them up by name or by key. wordPlaces and buildIndexes work on many
 * components at once through forEachInParallel, each task writing only its own slot, and FileVBE
 * sends module edits through the same helper only when parallel edits are allowed.
 */
#include "filehost/fileproject.h"

#include "filehost/fileio.h"
#include "filehost/parallel.h"
#include "filehost/sourcetext.h"
#include "filehost/wordindex.h"
#include "text/codepage.h"
#include "vbide/vberror.h"

#include <atomic>

namespace fs = std::filesystem;

namespace tolvane {

// The message is the path, then ":line" when line is above 0, then the text: "a.bas:12: bad", or
// "a.bas: bad" when the line is 0.
LoadError::LoadError(fs::path file, long line, const std::string &what)
    : std::runtime_error(
          pathText(file) +
          (line > 0 ? std::string(":").append(std::to_string(line)) : std::string()) + ": " + what),
      m_file(std::move(file)), m_line(line)
{}

// --- components and collections ----------------------------------------------------------------

FileComponent::FileComponent(std::string name, ComponentType type, fs::path path,
                             std::unique_ptr<SourceText> text)
    : m_name(std::move(name)), m_type(type), m_path(std::move(path)), m_module(std::move(text))
{}

// Each of these accessors asks the component's SourceText, which holds both the bytes as read and
// the current lines.
bool FileComponent::modified() const
{
    return m_module.text().differsFromOriginal();
}

const std::string &FileComponent::originalBytes() const
{
    return m_module.text().fileOriginal();
}

FileEncoding FileComponent::encoding() const
{
    return m_module.text().encoding();
}

std::string FileComponent::currentBytes() const
{
    return m_module.text().fileBytes();
}

std::string FileComponent::unifiedDiff(const std::string &displayPath) const
{
    return m_module.text().unifiedDiff(displayPath);
}

FileComponent &FileComponents::Item(long index)
{
    // Indexes run from 1 to Count, as in the IDE's collections.
    if (index < 1 || index > Count())
        throw VBError(vbErrSubscript);
    return *m_items[static_cast<std::size_t>(index - 1)];
}

FileComponent &FileComponents::Item(std::string_view name)
{
    // Names are matched ignoring case by upper-casing them in Windows-1252, the same key that add
    // stores.
    auto it = m_byName.find(upper1252(name));
    if (it == m_byName.end())
        throw VBError(vbErrSubscript);
    return *m_items[it->second];
}

bool FileComponents::wordPlaces(const std::vector<std::string> &words,
                                std::vector<std::vector<WordPlace>> &places)
{
    // Each word once in the set; a word asked for twice gets the places of its first asking.
    std::vector<std::string> unique;
    // For the words {"Foo", "FOO", "bar"}, unique becomes {"FOO", "BAR"} and uniqueOf becomes {0,
    // 0, 1}, so both spellings share one search and one result.
    std::vector<std::size_t> uniqueOf(words.size());
    {
        std::unordered_map<std::string, std::size_t> seen;
        for (std::size_t w = 0; w < words.size(); ++w) {
            auto [it, added] = seen.emplace(upper1252(words[w]), unique.size());
            if (added)
                unique.push_back(it->first);
            uniqueOf[w] = it->second;
        }
    }
    // The set holds the upper-cased words, and scanLine reports each hit by its index in unique,
    // which byUnique relies on below.
    const WordSet set(unique);
    // Per component: (word, first line, last line) of each word of the set it holds.
    struct Found {
        std::uint32_t word, first, last;
    };
    std::vector<std::vector<Found>> found(m_items.size());
    std::atomic<bool> failed{false};
    forEachInParallel(m_items.size(), [&](std::size_t k) {
        try {
            const SourceText &text = m_items[k]->CodeModule().text();
            std::vector<std::uint32_t> hits;
            std::unordered_map<std::uint32_t, std::size_t> at; // word -> index in found[k]
            // Each task writes only found[k], so the tasks share nothing but the read-only set and
            // the failed flag.
            std::vector<Found> &mine = found[k];
            const long n = text.count();
            for (long i = 1; i <= n; ++i) {
                hits.clear();
                set.scanLine(text.line(i), hits);
                const auto line = static_cast<std::uint32_t>(i);
                for (std::uint32_t w : hits) {
                    auto [it, added] = at.emplace(w, mine.size());
                    if (added)
                        mine.push_back({w, line, line});
                    else
                        mine[it->second].last = line;
                }
            }
        } catch (const std::exception &) {
            failed = true; // out of memory: the caller searches with Find instead
        }
    });
    // A failure in any component discards every result, so the caller never sees places from only
    // some of the modules.
    if (failed)
        return false;
    std::vector<std::vector<WordPlace>> byUnique(unique.size());
    // Filled in component order, so each word's places list the components by ascending index,
    // numbered from 1.
    for (std::size_t k = 0; k < found.size(); ++k)
        for (const Found &f : found[k])
            byUnique[f.word].push_back(
                {static_cast<long>(k) + 1, static_cast<long>(f.first), static_cast<long>(f.last)});
    places.assign(words.size(), {});
    // Each word asked for, duplicates included, gets a copy of its unique word's list, in the
    // caller's order.
    for (std::size_t w = 0; w < words.size(); ++w)
        places[w] = byUnique[uniqueOf[w]];
    return true;
}

void FileComponents::add(std::unique_ptr<FileComponent> component)
{
    m_byName.emplace(upper1252(component->Name()), m_items.size()); // the first of a name wins
    m_items.push_back(std::move(component));
}

FileProject::FileProject(std::string name, std::string key, fs::path path)
    : m_name(std::move(name)), m_key(std::move(key)), m_path(std::move(path))
{}

FileProject &FileProjects::Item(long index)
{
    if (index < 1 || index > Count())
        throw VBError(vbErrSubscript);
    return *m_items[static_cast<std::size_t>(index - 1)];
}

FileProject &FileProjects::Item(std::string_view key)
{
    // Keys are compared exactly, letter case included, in one pass over the projects.
    for (auto &p : m_items)
        if (p->KeyText() == key)
            return *p;
    throw VBError(vbErrSubscript);
}

void FileProjects::add(std::unique_ptr<FileProject> project)
{
    m_items.push_back(std::move(project));
}

void FileVBE::editModulesInParallel(std::size_t count, const std::function<void(std::size_t)> &work)
{
    // When parallel edits are off, the work is left to the base VBE's version.
    if (!m_parallelEdits) {
        VBE::editModulesInParallel(count, work);
        return;
    }
    forEachInParallel(count, work);
}

void buildIndexes(const std::vector<FileComponent *> &components, bool words)
{
    forEachInParallel(components.size(), [&](std::size_t k) {
        try {
            components[k]->CodeModule().text().buildIndexes(words);
        } catch (const std::exception &) {
            // Out of memory: the search that needs the index builds it again and reports that.
        }
    });
}

std::vector<FileComponent *> componentsNamed(FileProject &project,
                                             const std::vector<std::string> *names)
{
    std::vector<FileComponent *> list;
    FileComponents &components = project.VBComponents();
    if (!names) {
        for (long c = 1; c <= components.Count(); ++c)
            list.push_back(&components.Item(c));
        return list;
    }
    // A name that is not in the project throws vbErrSubscript from Item; a name given twice is
    // listed twice.
    for (const std::string &name : *names)
        list.push_back(&components.Item(name));
    return list;
}

} // namespace tolvane
