/*
 * Implements the settings stores. One keeps values in a map keyed by (application, section, key).
 * The other loads the application's INI file with SimpleIni on every call, so nothing is cached
 * between calls. Saving loads the file, sets the value, formats to a string and hands the bytes to
 * writeFileAtomically. That function writes a per-process temporary file beside the target and
 * renames it over the target. userConfigFolder supplies the folder when the INI store is built
 * with none.
 */
#include "connect/settings.h"

// Bytes are kept as they are: no UTF-8 conversion or validation.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace tolvane {

std::string MemorySettingsStore::GetSetting(std::string_view application, std::string_view section,
                                            std::string_view key, std::string_view fallback)
{
    // All three parts must match exactly, including letter case, because they are plain
    // std::string keys.
    auto it = m_values.find({std::string(application), std::string(section), std::string(key)});
    return it == m_values.end() ? std::string(fallback) : it->second;
}

void MemorySettingsStore::SaveSetting(std::string_view application, std::string_view section,
                                      std::string_view key, std::string_view value)
{
    // operator[] inserts a new key or overwrites an existing one.
    m_values[{std::string(application), std::string(section), std::string(key)}] =
        std::string(value);
}

std::filesystem::path userConfigFolder()
{
    // An empty or relative XDG_CONFIG_HOME is ignored, then HOME/.config is used, and failing
    // both, .config under the current directory.
    if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return xdg;
    if (const char *home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".config";
    return std::filesystem::current_path() / ".config";
}

void writeFileAtomically(const std::filesystem::path &file, const std::string &bytes)
{
    std::filesystem::path temp = file;
    // The temporary name is the file name plus ".tmp" and the process id, for example
    // "a.ini.tmp1234". It sits in the same folder, so the rename stays on one file system.
    temp += ".tmp" + std::to_string(::getpid());
    // fail removes any partial temporary file before throwing, and ignores errors from that
    // removal.
    auto fail = [&](const std::string &reason) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        throw std::runtime_error("cannot write " + file.string() + ": " + reason);
    };
    {
        errno = 0;
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            fail(errno ? std::strerror(errno) : "the file cannot be created");
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushing before the check makes a buffered write error show up here, before the file is
        // replaced.
        out.flush();
        if (!out)
            fail(errno ? std::strerror(errno) : "the write failed");
    }
    std::error_code error;
    // The rename replaces an existing file; on error the temporary file is removed and the old
    // file keeps its bytes.
    std::filesystem::rename(temp, file, error);
    if (error)
        fail(error.message());
}

IniSettingsStore::IniSettingsStore(std::filesystem::path folder)
    : m_folder(folder.empty() ? userConfigFolder() : std::move(folder))
{}

std::filesystem::path IniSettingsStore::fileOf(std::string_view application) const
{
    std::string app(application);
    // For example, application "Tolvane" maps to <folder>/Tolvane/Tolvane.ini.
    return m_folder / app / (app + ".ini");
}

std::string IniSettingsStore::GetSetting(std::string_view application, std::string_view section,
                                         std::string_view key, std::string_view fallback)
{
    CSimpleIniA ini;
    ini.SetUnicode(true);
    std::string fallbackText(fallback);
    // A missing or unreadable file returns the fallback.
    if (ini.LoadFile(fileOf(application).c_str()) < 0)
        return fallbackText;
    // GetValue returns a pointer owned by ini; it is copied into the returned string before ini is
    // destroyed.
    return ini.GetValue(std::string(section).c_str(), std::string(key).c_str(),
                        fallbackText.c_str());
}

void IniSettingsStore::SaveSetting(std::string_view application, std::string_view section,
                                   std::string_view key, std::string_view value)
{
    std::filesystem::path file = fileOf(application);
    CSimpleIniA ini;
    ini.SetUnicode(true);
    // SetSpaces(false) writes "key=value" without spaces around '='.
    ini.SetSpaces(false);
    // The load result is ignored, so an unreadable file is treated as empty and the save proceeds
    // without its contents.
    ini.LoadFile(file.c_str()); // a missing file starts empty
    ini.SetValue(std::string(section).c_str(), std::string(key).c_str(),
                 std::string(value).c_str());
    std::string bytes;
    if (ini.Save(bytes) < 0)
        throw std::runtime_error("cannot format " + file.string());
    // The std::filesystem overload without an error_code throws filesystem_error when the folder
    // cannot be made.
    std::filesystem::create_directories(file.parent_path());
    writeFileAtomically(file, bytes);
}

} // namespace tolvane
