// VBA code as teams keep it in version control: modules exported by the VBA editor, and by
// exporters that write UTF-8 (with or without the byte order mark) and the code of Access forms
// and reports as class files with no header.
#include "filehost/fileproject.h"

#include <gtest/gtest.h>

#include "support/portable.h"
#include "support/testfiles.h"

namespace fs = std::filesystem;

namespace tolvane {
namespace {

const std::string kBom = "\xEF\xBB\xBF";

class VbaExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() /
                ("tolvane-vbaexport-" + std::to_string(test::processId()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path write(const std::string &name, const std::string &bytes)
    {
        test::writeFile(m_dir / name, bytes);
        return m_dir / name;
    }
    std::unique_ptr<FileVBE> open(const std::vector<fs::path> &paths,
                                  TextEncoding encoding = TextEncoding::Ansi)
    {
        m_warnings.clear();
        return openProjects(paths, m_warnings, encoding);
    }
    std::string loadErrorOf(const std::vector<fs::path> &paths,
                            TextEncoding encoding = TextEncoding::Ansi)
    {
        try {
            open(paths, encoding);
        } catch (const LoadError &e) {
            return e.what();
        }
        return "(no error)";
    }

    fs::path m_dir;
    std::vector<std::string> m_warnings;
};

TEST_F(VbaExport, ExampleExportsOpenAndComeBackByteForByte)
{
    // The exports in examples/VBA: the Excel ones as the VBA editor writes them (document
    // modules, a UserForm with its binary .frx beside it), the Access ones as a version-control
    // exporter writes them (UTF-8 with the mark, form and report code without a header).
    const fs::path examples = fs::path(TOLVANE_SOURCE_DIR) / "examples" / "VBA";
    struct Expected {
        const char *folder;
        std::vector<std::pair<std::string, ComponentType>> components; // in folder order
    };
    const Expected cases[] = {
        {"Excel",
         {{"clsConexao", ComponentType::Class},
          {"IFonteDeDados", ComponentType::Class},
          {"modApi", ComponentType::Module},
          {"Planilha1", ComponentType::Class},
          {"ThisWorkbook", ComponentType::Class},
          {"UserForm1", ComponentType::Form}}},
        {"Access",
         {{"Form_Pedidos", ComponentType::Class},
          {"modUtil", ComponentType::Module},
          {"Report_Vendas", ComponentType::Class}}},
    };
    for (const Expected &c : cases) {
        auto vbe = open({examples / c.folder});
        EXPECT_TRUE(m_warnings.empty()) << c.folder;
        auto &components = vbe->VBProjects().Item(1).VBComponents();
        ASSERT_EQ(components.Count(), static_cast<long>(c.components.size())) << c.folder;
        for (long k = 1; k <= components.Count(); ++k) {
            FileComponent &component = components.Item(k);
            std::vector<std::string> names;
            bool known = false;
            for (const auto &[name, type] : c.components)
                if (name == component.Name()) {
                    known = true;
                    EXPECT_EQ(component.type(), type) << name;
                }
            EXPECT_TRUE(known) << component.Name();
            EXPECT_EQ(component.currentBytes(), test::readFile(component.path()))
                << component.path();
            EXPECT_GT(component.CodeModule().CountOfLines(), 0) << component.path();
        }
        EXPECT_TRUE(vbe->changedComponents().empty());
    }
}

TEST_F(VbaExport, Utf8WithTheMarkIsHeldAsWindows1252AndWrittenBackAsUtf8)
{
    // Code lines are Windows-1252 in the model ("ç" one byte, "—" 0x97, the five bytes
    // Windows-1252 leaves undefined as the C1 code points); the file is written back in UTF-8
    // with its mark, untouched lines byte for byte, each keeping its own line end.
    const std::string file = kBom + "Option Compare Database\r\n"
                                    "' Preço — total\r\n"
                                    "Private Sub Form_Load()\n"
                                    "    x = \"\xC2\x81\xC2\x9D\"\r\n"
                                    "End Sub\r\n";
    fs::path path = write("Form_Pedidos.cls", file);
    auto vbe = open({path});
    FileComponent &form = vbe->VBProjects().Item(1).VBComponents().Item(1);
    EXPECT_EQ(form.Name(), "Form_Pedidos");
    EXPECT_EQ(form.type(), ComponentType::Class);
    EXPECT_EQ(form.encoding(), FileEncoding::Utf8WithBom);
    EXPECT_EQ(form.CodeModule().Lines(1, 1), "Option Compare Database");
    EXPECT_EQ(form.CodeModule().Lines(2, 1), "' Pre\xE7o \x97 total");
    EXPECT_EQ(form.CodeModule().Lines(4, 1), "    x = \"\x81\x9D\"");
    EXPECT_EQ(form.currentBytes(), file);

    form.CodeModule().ReplaceLine(2, "' Pre\xE7o \x97 total (\xE9)");
    form.CodeModule().InsertLines(1, "' M\xF3"
                                     "dulo");
    EXPECT_EQ(vbe->save(), 1u);
    const std::string expected = kBom + "' M\xC3\xB3"
                                        "dulo\r\n"
                                        "Option Compare Database\r\n"
                                        "' Pre\xC3\xA7o \xE2\x80\x94 total (\xC3\xA9)\r\n"
                                        "Private Sub Form_Load()\n"
                                        "    x = \"\xC2\x81\xC2\x9D\"\r\n"
                                        "End Sub\r\n";
    EXPECT_EQ(test::readFile(path), expected);
    // Saved once, the component stands for the new file: a second save finds it unchanged
    // on disk and writes nothing.
    EXPECT_FALSE(form.modified());
    form.CodeModule().ReplaceLine(1, "' M\xF3"
                                     "dulo 2");
    EXPECT_EQ(vbe->save(), 1u);
    EXPECT_EQ(test::readFile(path).substr(0, 16), kBom + "' M\xC3\xB3"
                                                         "dulo 2\r\n");
}

TEST_F(VbaExport, Utf8WithoutTheMarkOnlyWhenAsked)
{
    // No guessing: without --encoding utf-8 a file without the mark is ANSI, its two UTF-8
    // bytes two Windows-1252 characters; with it, one character, written back without a mark.
    const std::string file =
        "Attribute VB_Name = \"modA\"\r\n' a\xC3\xA7\xC3\xA3o\r\nSub A()\r\nEnd Sub\r\n";
    fs::path path = write("modA.bas", file);
    {
        auto vbe = open({path});
        FileComponent &module = vbe->VBProjects().Item(1).VBComponents().Item(1);
        EXPECT_EQ(module.encoding(), FileEncoding::Ansi);
        EXPECT_EQ(module.CodeModule().Lines(1, 1), "' a\xC3\xA7\xC3\xA3o");
    }
    auto vbe = open({path}, TextEncoding::Utf8);
    FileComponent &module = vbe->VBProjects().Item(1).VBComponents().Item(1);
    EXPECT_EQ(module.encoding(), FileEncoding::Utf8);
    EXPECT_EQ(module.Name(), "modA");
    EXPECT_EQ(module.CodeModule().Lines(1, 1), "' a\xE7\xE3o");
    module.CodeModule().ReplaceLine(3, "End Sub ' \xFAltima");
    EXPECT_EQ(vbe->save(), 1u);
    EXPECT_EQ(test::readFile(path), "Attribute VB_Name = \"modA\"\r\n' a\xC3\xA7\xC3\xA3o\r\nSub "
                                    "A()\r\nEnd Sub ' \xC3\xBAltima\r\n");
    // A plain ANSI export read with --encoding utf-8 is no UTF-8: refused, not mangled.
    write("modB.bas", "Attribute VB_Name = \"modB\"\r\n' a\xE7\xE3o\r\n");
    EXPECT_NE(loadErrorOf({m_dir / "modB.bas"}, TextEncoding::Utf8)
                  .find("modB.bas:2: column 4: the byte 0xE7 is not UTF-8 text"),
              std::string::npos)
        << loadErrorOf({m_dir / "modB.bas"}, TextEncoding::Utf8);
}

TEST_F(VbaExport, RefusalsNameTheFileLineAndCharacter)
{
    struct Case {
        std::string file;
        std::string bytes;
        std::string expected;
    };
    const Case cases[] = {
        // A character the ANSI model cannot hold: column counted in characters.
        {"greek.bas", kBom + "Sub A()\r\n  s = \"\xC3\xA9\xCE\xA9\"\r\nEnd Sub\r\n",
         "greek.bas:2: column 9: the character U+03A9 \"\xCE\xA9\" is not in the ANSI code page "
         "(Windows-1252)"},
        {"emoji.bas", kBom + "' \xF0\x9F\x98\x80\r\n",
         "emoji.bas:1: column 3: the character U+1F600"},
        // The mark followed by Windows-1252 bytes, an overlong form, a cut sequence.
        {"mixed.bas", kBom + "' ok\r\n' a\xE7\xE3o\r\n",
         "mixed.bas:2: column 4: the byte 0xE7 is not UTF-8 text although the file starts with the "
         "UTF-8 byte order mark"},
        {"overlong.bas", kBom + "' \xC0\xAF\r\n",
         "overlong.bas:1: column 3: the byte 0xC0 is not UTF-8"},
        {"cut.bas", kBom + "' \xE2\x82", "cut.bas:1: column 3: the byte 0xE2 is not UTF-8"},
        // A VB.NET class saved as .cls stays refused; so does a UTF-8 project file.
        {"vbnet.cls", kBom + "Public Class Foo\r\nEnd Class\r\n",
         "vbnet.cls:1: not a VB6 component file"},
        {"P.vbp", kBom + "Type=Exe\r\n", "P.vbp:1: not a VB6 project file: the file is UTF-8 text"},
    };
    for (const Case &c : cases) {
        fs::path p = write(c.file, c.bytes);
        const std::string error = loadErrorOf({p});
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

TEST_F(VbaExport, HeaderlessClassIsAClassNamedAfterItsFile)
{
    // Written back without a header; the leading attribute lines some exporters keep stay in
    // the header, hidden from the code.
    const std::string file = "Attribute VB_PredeclaredId = True\r\nOption Explicit\r\nFriend Sub "
                             "Iniciar()\r\nEnd Sub\r\n";
    fs::path path = write("Report_Vendas.cls", file);
    auto vbe = open({path});
    FileComponent &report = vbe->VBProjects().Item(1).VBComponents().Item(1);
    EXPECT_EQ(report.Name(), "Report_Vendas");
    EXPECT_EQ(report.CodeModule().CountOfLines(), 3);
    EXPECT_EQ(report.CodeModule().Lines(1, 1), "Option Explicit");
    report.CodeModule().ReplaceLine(3, "End Sub ' fim");
    EXPECT_EQ(vbe->save(), 1u);
    EXPECT_EQ(test::readFile(path), "Attribute VB_PredeclaredId = True\r\nOption "
                                    "Explicit\r\nFriend Sub Iniciar()\r\nEnd Sub ' fim\r\n");
}

// The procedure table over VBA 7 code, which every tool walks: "Declare PtrSafe" lines,
// enumerations and user types stay in the declarations section; Friend procedures are
// procedures; a UserForm's designer block is header.
TEST(VbaLanguage, ProcedureTable)
{
    auto vbe = projectFromTexts({
        {"clsItem.cls",
         "VERSION 1.0 CLASS\r\nBEGIN\r\n  MultiUse = -1  'True\r\nEND\r\n"
         "Attribute VB_Name = \"clsItem\"\r\n"
         "Implements IItem\r\n"                                                          // 1
         "#If VBA7 Then\r\n"                                                             // 2
         "Private Declare PtrSafe Function GetTickCount Lib \"kernel32\" () As Long\r\n" // 3
         "#Else\r\n"                                                                     // 4
         "Private Declare Function GetTickCount Lib \"kernel32\" () As Long\r\n"         // 5
         "#End If\r\n"                                                                   // 6
         "Public Enum Estado\r\n    esNovo = 0\r\nEnd Enum\r\n"                          // 7-9
         "Private Type Dados\r\n    Peso As LongLong\r\nEnd Type\r\n"                    // 10-12
         "Friend Function Valor() As LongPtr\r\n"                                        // 13
         "    Valor = 2^\r\n"                                                            // 14
         "End Function\r\n"                                                              // 15
         "Friend Property Get Peso() As LongLong\r\n"                                    // 16
         "End Property\r\n"},                                                            // 17
        {"UserForm1.frm", "VERSION 5.00\r\n"
                          "Begin {C62A69F0-16DC-11CE-9E98-00AA00574A4F} UserForm1 \r\n"
                          "   Caption         =   \"Pedido\"\r\n"
                          "   OleObjectBlob   =   \"UserForm1.frx\":0000\r\n"
                          "End\r\n"
                          "Attribute VB_Name = \"UserForm1\"\r\n"
                          "Attribute VB_PredeclaredId = True\r\n"
                          "Private Sub UserForm_Initialize()\r\n"
                          "End Sub\r\n"},
    });
    auto &components = vbe->VBProjects().Item(1).VBComponents();
    CodeModule &item = components.Item("clsItem").CodeModule();
    const char *expected[] = {"", "", "", "",      "",      "",      "",     "",    "",
                              "", "", "", "Valor", "Valor", "Valor", "Peso", "Peso"};
    ASSERT_EQ(item.CountOfLines(), 17);
    for (long i = 1; i <= 17; ++i) {
        ProcKind kind = ProcKind::Proc;
        EXPECT_EQ(item.ProcOfLine(i, kind), expected[i - 1]) << "line " << i;
    }
    ProcKind kind = ProcKind::Proc;
    item.ProcOfLine(16, kind);
    EXPECT_EQ(kind, ProcKind::Get);
    CodeModule &form = components.Item("UserForm1").CodeModule();
    EXPECT_EQ(form.CountOfLines(), 2);
    EXPECT_EQ(form.Lines(1, 1), "Private Sub UserForm_Initialize()");
}

} // namespace
} // namespace tolvane
