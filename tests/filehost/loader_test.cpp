// Opening projects from disk, bad input, and saving.
#include "filehost/fileio.h"
#include "filehost/fileproject.h"

#include <gtest/gtest.h>

#include "support/portable.h"

#include <fstream>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace tolvane {
namespace {

class ProjectDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() /
                ("tolvane-loader-" + std::to_string(test::processId()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path write(const std::string &relative, const std::string &bytes)
    {
        fs::path p = m_dir / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    std::string read(const fs::path &p)
    {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::unique_ptr<FileVBE> open(std::vector<fs::path> paths)
    {
        m_warnings.clear();
        return openProjects(paths, m_warnings);
    }
    std::string loadErrorOf(std::vector<fs::path> paths)
    {
        try {
            open(paths);
        } catch (const LoadError &e) {
            return e.what();
        }
        return "no error";
    }

    fs::path m_dir;
    std::vector<std::string> m_warnings;
};

const std::string kModule = "Attribute VB_Name = \"modUtil\"\r\nOption Explicit\r\n' "
                            "fun\xE7\xE3o\r\nSub A()\r\nEnd Sub\r\n";
const std::string kClass = "VERSION 1.0 CLASS\r\nBEGIN\r\n  MultiUse = -1  'True\r\nEND\r\n"
                           "Attribute VB_Name = \"cItem\"\r\nOption Explicit\r\n";

TEST_F(ProjectDir, VbpComponentsResolvedIgnoringCaseAndMissingOnesSkipped)
{
    write("Src/Comum/ModUtil.BAS", kModule);
    write("Src/cItem.cls", kClass);
    fs::path vbp = write(
        "App/Vendas.vbp",
        "Type=Exe\r\nReference=*\\G{00020430-0000-0000-C000-000000000046}#2.0#0#stdole2.tlb#OLE\r\n"
        "Class=cItem; ..\\SRC\\CITEM.CLS\r\nModule=modUtil; ..\\src\\comum\\modutil.bas\r\n"
        "Module=modGone; ..\\src\\gone.bas\r\nName=\"Vendas\"\r\n[MS Transaction "
        "Server]\r\nAutoRefresh=1\r\n");
    auto vbe = open({vbp});
    auto &project = vbe->VBProjects().Item(1);
    EXPECT_EQ(project.Name(), "Vendas");
    ASSERT_EQ(project.VBComponents().Count(), 2);
    EXPECT_EQ(project.VBComponents().Item(1).Name(), "cItem");
    EXPECT_EQ(project.VBComponents().Item(2).Name(), "modUtil");
    EXPECT_EQ(&vbe->VBProjects().Item(project.KeyText()), &project);
    std::vector<std::string> names;
    for (VBComponent &component : project.VBComponents())
        names.push_back(component.Name());
    EXPECT_EQ(names, (std::vector<std::string>{"cItem", "modUtil"}))
        << "enumeration in collection order";
    ASSERT_EQ(m_warnings.size(), 1u);
    EXPECT_NE(m_warnings[0].find("gone.bas"), std::string::npos);
}

TEST_F(ProjectDir, GroupsFoldersAndModuleFiles)
{
    write("a/A.vbp", "Type=Exe\nModule=modUtil; util.bas\n");
    write("a/util.bas", kModule);
    write("b/B.vbp", "Type=OleDll\nClass=cItem; item.cls\n");
    write("b/item.cls", kClass);
    write("g.vbg", "VBGROUP 5.0\r\nStartupProject=b\\B.vbp\r\nProject=A\\a.VBP\r\n");
    auto group = open({m_dir / "g.vbg"});
    ASSERT_EQ(group->VBProjects().Count(), 2);
    EXPECT_EQ(group->VBProjects().Item(1).VBComponents().Item(1).Name(), "cItem");

    // A folder with one group opens the group; with one project, that project.
    EXPECT_EQ(open({m_dir})->VBProjects().Count(), 2);
    EXPECT_EQ(open({m_dir / "a"})->VBProjects().Item(1).VBComponents().Item(1).Name(), "modUtil");

    // Loose module files form one project in the order given; the name falls back to the file name.
    write("loose/semnome.bas", "Option Explicit\n");
    auto loose = open({m_dir / "b/item.cls", m_dir / "loose/semnome.bas"});
    ASSERT_EQ(loose->VBProjects().Count(), 1);
    EXPECT_EQ(loose->VBProjects().Item(1).VBComponents().Item(2).Name(), "semnome");
    EXPECT_EQ(open({m_dir / "loose"})->VBProjects().Item(1).VBComponents().Count(), 1);
}

TEST_F(ProjectDir, BadInputIsRejectedWithFileAndLine)
{
    write("two/a.vbp", "Type=Exe\n");
    write("two/b.vbp", "Type=Exe\n");
    fs::create_directories(m_dir / "empty");
    std::string longLine(70000, 'x');
    struct Case {
        std::string file;
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        {"notvbp.vbp", "Hello there\n", "notvbp.vbp:1: not a VB6 project file"},
        {"novbtype.vbp", "Name=\"x\"\n", "not a VB6 project file: it has no Type= line"},
        {"nulbytes.bas", std::string("Sub A()\r\n  x = 1\0\r\n", 17),
         "nulbytes.bas:2: the file holds NUL bytes"},
        {"utf16.bas",
         "\xFF\xFE"
         "A\0t\0",
         "utf16.bas:1: the file is UTF-16"},
        {"open.frm", "VERSION 5.00\r\nBegin VB.Form f\r\n  Begin VB.Label l\r\n  End\r\n",
         "open.frm:2: the designer block that starts here is never closed"},
        {"noversion.cls", "Public Class Foo\r\nEnd Class\r\n",
         "noversion.cls:1: not a VB6 component file"},
        {"long.bas", "Sub A()\n" + longLine + "\n", "long.bas:2: the line is longer than"},
        {"x.txt", "", "x.txt: not a VB6 file"},
    };
    for (const Case &c : cases) {
        fs::path p = write(c.file, c.bytes);
        EXPECT_NE(loadErrorOf({p}).find(c.expected), std::string::npos) << loadErrorOf({p});
    }
    EXPECT_NE(loadErrorOf({m_dir / "missing.vbp"}).find("missing.vbp: no such file or folder"),
              std::string::npos);
    EXPECT_NE(loadErrorOf({m_dir / "two"}).find("several projects"), std::string::npos);
    EXPECT_NE(loadErrorOf({m_dir / "empty"}).find("holds no VB6 project"), std::string::npos);
    // A binary designer listed in a project is skipped with a warning.
    write("d/bin.dsr", std::string("\x01\x00\x02", 3));
    fs::path vbp = write("d/D.vbp", "Type=Exe\nDesigner=bin.dsr\n");
    EXPECT_EQ(open({vbp})->VBProjects().Item(1).VBComponents().Count(), 0);
    EXPECT_EQ(m_warnings.size(), 1u);
}

TEST(NameEnding, FindsTheFirstNameEndingInADotOrASpace)
{
    const std::pair<const char *, const char *> cases[] = {
        {"Modulos/modX.bas", ""},
        {"./../Modulos/modX.bas", ""},
        {"/abs/dir/modX.bas.", "modX.bas."},
        {"Modulos./modX.bas", "Modulos."},
        {"Telas /frmA.frm ", "Telas "},
        {"Modulos/modX.bas ", "modX.bas "},
        {"Modulos/", ""},
    };
    for (const auto &[path, name] : cases)
        EXPECT_EQ(nameEndingInDotOrSpace(fs::path(path)), name) << path;
}

// Windows drops a trailing dot or space from a name: "modX.bas." listed in a project would read
// modX.bas and save under the other name, so the name is refused there. Elsewhere it is a name
// like any other (here no such file: skipped as a missing one).
TEST_F(ProjectDir, NamesEndingInADotOrASpace)
{
    write("p/modX.bas", "Attribute VB_Name = \"modX\"\r\nSub A()\r\nEnd Sub\r\n");
    fs::path vbp =
        write("p/P.vbp", "Type=Exe\r\nModule=modA; modX.bas\r\nModule=modX; modX.bas.\r\n");
#ifdef _WIN32
    EXPECT_NE(loadErrorOf({vbp}).find("P.vbp:3: the name \"modX.bas.\" ends in a dot or a space"),
              std::string::npos)
        << loadErrorOf({vbp});
    EXPECT_NE(loadErrorOf({m_dir / "p" / "P.vbp."}).find("ends in a dot or a space"),
              std::string::npos);
#else
    EXPECT_EQ(open({vbp})->VBProjects().Item(1).VBComponents().Count(), 1);
    ASSERT_EQ(m_warnings.size(), 1u);
    EXPECT_NE(m_warnings[0].find("not found"), std::string::npos) << m_warnings[0];
#endif
}

TEST_F(ProjectDir, FilesReadTogetherReportInProjectOrder)
{
    // The files a project lists are read several at a time; what is reported must be what
    // reading them one after another reports: the warnings up to the first error, and the
    // first error in the project's order, whichever file was read first.
    for (int k = 0; k < 40; ++k)
        write("p/m" + std::to_string(k) + ".bas",
              "Attribute VB_Name = \"m" + std::to_string(k) + "\"\r\nSub A()\r\nEnd Sub\r\n");
    write("p/bad1.bas", std::string("Sub A()\r\n\0\r\n", 12));
    write("p/bad2.bas", "\xEF\xBB\xBFSub A()\r\n' \xE2\x9C\x93\r\n");
    write("p/bin.dsr", std::string("\x01\x00\x02", 3));
    std::string vbp = "Type=Exe\n";
    for (int k = 0; k < 20; ++k)
        vbp += "Module=m" + std::to_string(k) + "; m" + std::to_string(k) + ".bas\n";
    vbp += "Designer=bin.dsr\nModule=gone; gone.bas\nModule=bad1; bad1.bas\n";
    for (int k = 20; k < 40; ++k)
        vbp += "Module=m" + std::to_string(k) + "; m" + std::to_string(k) + ".bas\n";
    fs::path project = write("p/P.vbp", vbp + "Module=bad2; bad2.bas\nModule=self; P.vbp\n");
    std::string error = loadErrorOf({project});
    EXPECT_NE(error.find("bad1.bas:2: the file holds NUL bytes"), std::string::npos) << error;
    ASSERT_EQ(m_warnings.size(), 2u);
    EXPECT_NE(m_warnings[0].find("bin.dsr: binary designer skipped"), std::string::npos)
        << m_warnings[0];
    EXPECT_NE(m_warnings[1].find("P.vbp:23: component file not found, skipped: gone.bas"),
              std::string::npos)
        << m_warnings[1];

    // Without the first bad file, the next error in order; the listing of the project file
    // itself, after it, is never reached.
    write("p/P.vbp", vbp + "Module=bad2; bad2.bas\nModule=self; P.vbp\n");
    write("p/bad1.bas", "Attribute VB_Name = \"bad1\"\r\n");
    error = loadErrorOf({project});
    EXPECT_NE(error.find("bad2.bas:2: column 3: the character U+2713"), std::string::npos) << error;
    // And with no bad file, the project listing itself: the files before it are all loaded.
    write("p/bad2.bas", "Attribute VB_Name = \"bad2\"\r\n");
    error = loadErrorOf({project});
    EXPECT_NE(error.find("P.vbp:46: the project lists itself as a component"), std::string::npos)
        << error;
    write("p/P.vbp", vbp);
    auto vbe = open({project});
    FileComponents &components = vbe->VBProjects().Item(1).VBComponents();
    ASSERT_EQ(components.Count(), 41);
    EXPECT_EQ(components.Item(1).Name(), "m0");
    EXPECT_EQ(components.Item(21).Name(), "bad1");
    EXPECT_EQ(components.Item(41).Name(), "m39");

    // Module files given on the command line or in a folder: the same order.
    fs::create_directories(m_dir / "loose");
    write("loose/a.bas", "Sub A()\r\n");
    write("loose/b.bas", std::string("\0", 1));
    write("loose/c.bas", "\xFF\xFE");
    EXPECT_NE(loadErrorOf({m_dir / "loose"}).find("b.bas:1: the file holds NUL bytes"),
              std::string::npos);
}

TEST_F(ProjectDir, AProjectNamingAFifoOrADeviceIsRejectedWithoutWaiting)
{
#ifdef _WIN32
    // A device name is a device in every folder: it is no module, and nothing waits on it.
    EXPECT_NE(loadErrorOf({"NUL"}), "");
    write("ok.bas", kModule);
    fs::path vbp =
        write("P.vbp", "Type=Exe\nModule=dev; NUL\nModule=con; CON\nModule=modUtil; ok.bas\n");
    EXPECT_EQ(open({vbp})->VBProjects().Item(1).VBComponents().Count(), 1);
    EXPECT_EQ(m_warnings.size(), 2u);
#else
    // Opening a FIFO for reading waits for a writer: the loader must neither wait nor read it.
    fs::path fifo = m_dir / "pipe.bas";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string error = loadErrorOf({fifo});
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    // Named by a project, neither is a component file: both are skipped with a warning.
    fs::path vbp = write("P.vbp", "Type=Exe\nModule=pipe; pipe.bas\nModule=dev; /dev/zero\n");
    EXPECT_EQ(open({vbp})->VBProjects().Item(1).VBComponents().Count(), 0);
    EXPECT_EQ(m_warnings.size(), 2u);
#endif
}

TEST_F(ProjectDir, SavesOnlyChangedFilesAtomicallyKeepingMode)
{
    fs::path util = write("util.bas", kModule);
    fs::path item = write("item.cls", kClass);
    test::setMode(util, 0640);
    const unsigned utilMode = test::modeOf(util);
    FileStat before = test::statOf(item);
    auto vbe = open({util, item});
    EXPECT_EQ(vbe->save(), 0u) << "nothing changed, nothing written";

    auto &m = vbe->VBProjects().Item(1).VBComponents().Item("MODUTIL").CodeModule();
    m.ReplaceLine(2, "' fun\xE7\xE3o alterada");
    EXPECT_EQ(vbe->save(), 1u);
    EXPECT_EQ(read(util), "Attribute VB_Name = \"modUtil\"\r\nOption Explicit\r\n' fun\xE7\xE3o "
                          "alterada\r\nSub A()\r\nEnd Sub\r\n");
    EXPECT_EQ(test::modeOf(util), utilMode);
    FileStat after = test::statOf(item);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the unchanged file was not rewritten";
    EXPECT_EQ(vbe->save(), 0u) << "a second save has nothing to write";
    for (auto &entry : fs::directory_iterator(m_dir))
        EXPECT_EQ(entry.path().filename().string().find(".tolvane-"), std::string::npos)
            << "temporary file left";
}

TEST_F(ProjectDir, AModuleReachedThroughALinkIsSavedWhereTheLinkLeads)
{
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need a privilege on Windows";
#endif
    fs::path shared =
        write("shared/modS.bas", "Attribute VB_Name = \"modS\"\r\nSub A()\r\nx = 1\r\nEnd Sub\r\n");
    fs::create_directories(m_dir / "p");
    fs::create_symlink("../shared/modS.bas", m_dir / "p/modS.bas");
    fs::path vbp = write("p/P.vbp", "Type=Exe\nModule=modS; modS.bas\n");
    auto vbe = open({vbp});
    vbe->VBProjects().Item(1).VBComponents().Item(1).CodeModule().ReplaceLine(2, "x = 2");
    EXPECT_EQ(vbe->save(), 1u);
    EXPECT_TRUE(fs::is_symlink(m_dir / "p/modS.bas"));
    EXPECT_EQ(read(shared), "Attribute VB_Name = \"modS\"\r\nSub A()\r\nx = 2\r\nEnd Sub\r\n");
    std::size_t files = 0;
    for (const auto &entry : fs::recursive_directory_iterator(m_dir))
        files += entry.is_regular_file() || entry.is_symlink();
    EXPECT_EQ(files, 3u); // the module, its link and the project: no temporary file left
}

TEST_F(ProjectDir, RefusesToOverwriteAFileChangedOnDisk)
{
    fs::path util = write("util.bas", kModule);
    fs::path item = write("item.cls", kClass);
    auto vbe = open({util, item});
    auto &components = vbe->VBProjects().Item(1).VBComponents();
    components.Item(1).CodeModule().ReplaceLine(1, "Option Explicit ' x");
    components.Item(2).CodeModule().ReplaceLine(1, "Option Explicit ' y");
    // Someone else edits the class meanwhile, keeping its size.
    std::string changed = kClass;
    changed[changed.size() - 3] = 'T';
    write("item.cls", changed);
    test::touch(item);
    try {
        vbe->save();
        FAIL() << "the save must be refused";
    } catch (const SaveError &e) {
        EXPECT_NE(std::string(e.what()).find("item.cls"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("changed on disk"), std::string::npos);
    }
    EXPECT_EQ(read(util), kModule) << "a refused save writes no file at all";
    EXPECT_EQ(read(item), changed);
}

TEST_F(ProjectDir, OpenAndSaveRoundTripIsByteIdentical)
{
    // LF file without final line end, hidden attributes, Windows-1252 bytes, a form.
    const std::string lf = "Attribute VB_Name = \"modLf\"\nPublic WithEvents x As cItem\nAttribute "
                           "x.VB_VarHelpID = -1\n"
                           "Sub A()\n  y = \"\x80\x81\x8D\xFF\"\nEnd Sub";
    fs::path a = write("lf.bas", lf);
    fs::path b = write("item.cls", kClass);
    auto vbe = open({a, b});
    auto &m = vbe->VBProjects().Item(1).VBComponents().Item(1).CodeModule();
    for (long i = 1; i <= m.CountOfLines(); ++i)
        m.ReplaceLine(i, m.Lines(i, 1)); // same text
    EXPECT_TRUE(vbe->changedComponents().empty());
    EXPECT_EQ(vbe->VBProjects().Item(1).VBComponents().Item(1).currentBytes(), lf);
}

} // namespace
} // namespace tolvane

namespace tolvane {
namespace {

// Real groups share modules (..\Common\modUtil.bas in several .vbp files): the file is one
// component per project, saved once, and never with two different texts.
TEST_F(ProjectDir, ModuleSharedByTwoProjectsIsSavedOnce)
{
    fs::path util = write("Common/util.bas", kModule);
    write("a/A.vbp", "Type=Exe\nModule=modUtil; ..\\common\\UTIL.bas\n");
    write("b/B.vbp", "Type=Exe\nModule=modUtil; ..\\Common\\util.bas\n");
    write("g.vbg", "VBGROUP 5.0\nProject=a\\A.vbp\nProject=b\\B.vbp\n");
    auto vbe = open({m_dir / "g.vbg"});
    auto &first = vbe->VBProjects().Item(1).VBComponents().Item(1).CodeModule();
    auto &second = vbe->VBProjects().Item(2).VBComponents().Item(1).CodeModule();
    first.ReplaceLine(1, "Option Explicit ' a");
    second.ReplaceLine(1, "Option Explicit ' b");
    EXPECT_THROW(vbe->save(), SaveError);
    EXPECT_EQ(read(util), kModule);

    second.ReplaceLine(1, "Option Explicit ' a");
    EXPECT_EQ(vbe->save(), 1u);
    EXPECT_NE(read(util).find("Option Explicit ' a\r\n"), std::string::npos);
    EXPECT_TRUE(vbe->changedComponents().empty());
    first.ReplaceLine(1, "Option Explicit");
    second.ReplaceLine(1, "Option Explicit");
    EXPECT_EQ(vbe->save(), 1u) << "a later save is not refused as a change on disk";
    EXPECT_EQ(read(util), kModule);
}

} // namespace
} // namespace tolvane
