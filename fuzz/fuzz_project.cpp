// Fuzz target: project (.vbp) and group (.vbg) files from arbitrary bytes, opened from disk
// beside a few real component files. Promises: bad input ends in a LoadError and nothing else
// (no crash, no hang, no other exception); what opens is unchanged and saving it writes nothing.
#include "fuzzsupport.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace tolvane;
using namespace tolvane::fuzz;
namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path &path, const std::string &bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

/// A folder of component files the fuzzed project files can name; made once per process and
/// removed when the process ends.
class WorkFolder {
public:
    WorkFolder()
    {
        fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        m_dir = base / ("tolvane-fuzz-project-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        writeFile(m_dir / "Modulos/modA.bas",
                  "Attribute VB_Name = \"modA\"\r\nOption Explicit\r\n"
                  "Public Sub Main()\r\n    Dim x As Long\r\nEnd Sub\r\n");
        writeFile(m_dir / "Classes/clsB.cls",
                  "VERSION 1.0 CLASS\r\nBEGIN\r\n  MultiUse = -1  'True\r\nEND\r\n"
                  "Attribute VB_Name = \"clsB\"\r\nPrivate m_n As Long\r\n");
        writeFile(m_dir / "Telas/frmC.frm",
                  "VERSION 5.00\r\nBegin VB.Form frmC \r\n   Caption = \"C\"\r\nEnd\r\n"
                  "Attribute VB_Name = \"frmC\"\r\nPrivate Sub Form_Load()\r\nEnd Sub\r\n");
        writeFile(m_dir / "Telas/frmC.frx", std::string("\x00\x01\x02", 3));
        writeFile(m_dir / "Outro/Outro.vbp", "Type=Exe\r\nModule=modA; ..\\Modulos\\modA.bas\r\n");
    }
    ~WorkFolder()
    {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    const fs::path &path() const { return m_dir; }

private:
    fs::path m_dir;
};

const fs::path &workFolder()
{
    static const WorkFolder folder;
    return folder.path();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const fs::path &dir = workFolder();
    const bool group = data[0] & 1;
    fs::path file = dir / (group ? "G.vbg" : "P.vbp");
    fs::remove(dir / "G.vbg");
    fs::remove(dir / "P.vbp");
    writeFile(file, std::string(reinterpret_cast<const char *>(data) + 1, size - 1));

    std::vector<std::string> warnings;
    std::unique_ptr<FileVBE> vbe;
    try {
        vbe = openProjects({(data[0] & 2) ? dir : file}, warnings);
    } catch (const LoadError &) {
        return 0;
    }
    for (long p = 1; p <= vbe->VBProjects().Count(); ++p) {
        auto &components = vbe->VBProjects().Item(p).VBComponents();
        for (long c = 1; c <= components.Count(); ++c) {
            FileComponent &component = components.Item(c);
            FUZZ_CHECK(!component.modified());
            FUZZ_CHECK(component.currentBytes() == component.originalBytes());
            components.Item(component.Name()); // every component is found by its name
        }
    }
    FUZZ_CHECK(vbe->save() == 0);
    return 0;
}
