/// \file Window classes and control identifiers of the add-in's Win32 windows. The test host
/// finds the windows and drives the controls by them, as a user would by clicking.
#pragma once

namespace tolvane::addin::forms {

inline constexpr const wchar_t *kAddInClass = L"TolvaneFrmAddIn";
inline constexpr const wchar_t *kLogClass = L"TolvaneFrmLog";
inline constexpr const wchar_t *kResultClass = L"TolvaneFrmResult";

// frmAddIn
inline constexpr int kIdToolbar = 100;
/// The toolbar's five images: a bitmap resource of the DLL (src/addin/addin.rc).
inline constexpr int kIdbToolbar = 3;
inline constexpr int kIdStatusBar = 101;
inline constexpr int kIdLabel1 = 102;
inline constexpr int kIdLstFiles = 103;
/// Toolbar button n (1 to 5) sends WM_COMMAND kIdButtonBase + n.
inline constexpr int kIdButtonBase = 200;
/// Row k (0-based) of the commands table sends WM_COMMAND kIdMenuBase + k.
inline constexpr int kIdMenuBase = 300;

// frmLog
inline constexpr int kIdLstLog = 110;
inline constexpr int kIdCmdOk = 1; // IDOK: Enter presses it

// frmResult: the controls of tab t are kIdTabBase * (t + 1) + the offsets below.
inline constexpr int kIdLabel1Result = 120;
inline constexpr int kIdSSTab1 = 121;
inline constexpr int kIdCbtSair = 2; // IDCANCEL: Esc presses it
inline constexpr int kIdTabBase = 1000;
inline constexpr int kIdLabel2 = 1;
inline constexpr int kIdLstVars = 2;
inline constexpr int kIdLabel3 = 3;
inline constexpr int kIdLstConsts = 4;
inline constexpr int kIdLine1 = 5;
inline constexpr int kIdCbtComment = 6;
inline constexpr int kIdCbtDelete = 7;
inline constexpr int kIdSelectorLabel = 8; // Label4 (tab 1), Label5 (tab 2)
inline constexpr int kIdSelector = 9;      // cmbModule (tab 1), cmbRotina (tab 2)

constexpr int resultControlId(int tab, int offset)
{
    return kIdTabBase * (tab + 1) + offset;
}

} // namespace tolvane::addin::forms
