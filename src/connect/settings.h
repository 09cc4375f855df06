/// \file The per-user settings store (VB's GetSetting/SaveSetting): application, section, key
/// and a text value. The desktop keeps it in an INI file in the user's configuration folder.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

namespace tolvane {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    /// The stored value, or `fallback` when there is none.
    virtual std::string GetSetting(std::string_view application, std::string_view section,
                                   std::string_view key, std::string_view fallback) = 0;
    virtual void SaveSetting(std::string_view application, std::string_view section,
                             std::string_view key, std::string_view value) = 0;
};

/// Settings in memory, for tests and for a host that persists nothing.
class MemorySettingsStore : public SettingsStore {
public:
    std::string GetSetting(std::string_view application, std::string_view section,
                           std::string_view key, std::string_view fallback) override;
    void SaveSetting(std::string_view application, std::string_view section, std::string_view key,
                     std::string_view value) override;

private:
    std::map<std::tuple<std::string, std::string, std::string>, std::string> m_values;
};

/// Settings in one INI file per application: <folder>/<application>/<application>.ini, with
/// the sections and keys as given. Saving rewrites the file through a temporary file, keeping
/// every other section and key. A file that cannot be read reads as empty; a failed save
/// throws std::runtime_error.
class IniSettingsStore : public SettingsStore {
public:
    /// `folder` empty: the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config).
    explicit IniSettingsStore(std::filesystem::path folder = {});
    std::string GetSetting(std::string_view application, std::string_view section,
                           std::string_view key, std::string_view fallback) override;
    void SaveSetting(std::string_view application, std::string_view section, std::string_view key,
                     std::string_view value) override;

    std::filesystem::path fileOf(std::string_view application) const;

private:
    std::filesystem::path m_folder;
};

/// $XDG_CONFIG_HOME when set and absolute, else $HOME/.config.
std::filesystem::path userConfigFolder();

/// Writes `bytes` to `file` through a temporary file in the same folder renamed over it; on
/// failure nothing is left behind and `file` keeps its bytes. Throws std::runtime_error
/// "cannot write FILE: REASON".
void writeFileAtomically(const std::filesystem::path &file, const std::string &bytes);

} // namespace tolvane
