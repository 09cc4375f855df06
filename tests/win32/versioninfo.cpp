// versioninfo FILE...: prints each file's version resource as Windows reads it (the API that
// Explorer's Details tab and installers use): the fixed file and product versions, then the
// strings of its first translation, one "name=value" a line, UTF-8. Exit 1 when a file has no
// version resource.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Converts a wide string to UTF-8 in two calls: the first only measures, the second fills a string
// sized one byte short of that count. With length -1 the count includes the terminating null, so
// L"ab" gives n = 3 and a 2-byte string.
std::string utf8(const wchar_t *text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    // An empty input gives n = 1 and an empty string, so the second call is skipped.
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        std::printf("file=%s\n", utf8(argv[i]).c_str());
        DWORD handle = 0;
        // A size of 0 means the file has no version resource or cannot be read; the handle is
        // ignored.
        DWORD size = GetFileVersionInfoSizeW(argv[i], &handle);
        std::vector<BYTE> data(size);
        if (size == 0 || !GetFileVersionInfoW(argv[i], 0, size, data.data())) {
            std::printf("error=no version resource (%lu)\n", GetLastError());
            status = 1;
            // Status stays 1 but the loop goes on, so every named file is still reported.
            continue;
        }
        VS_FIXEDFILEINFO *fixed = nullptr;
        UINT length = 0;
        // The root query "\\" yields the fixed block; each version is four 16-bit parts, so
        // dwFileVersionMS 0x00010002 prints as 1.2.
        if (VerQueryValueW(data.data(), L"\\", reinterpret_cast<void **>(&fixed), &length) &&
            fixed) {
            std::printf("fixed.FileVersion=%u.%u.%u.%u\n", HIWORD(fixed->dwFileVersionMS),
                        LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                        LOWORD(fixed->dwFileVersionLS));
            std::printf("fixed.ProductVersion=%u.%u.%u.%u\n", HIWORD(fixed->dwProductVersionMS),
                        LOWORD(fixed->dwProductVersionMS), HIWORD(fixed->dwProductVersionLS),
                        LOWORD(fixed->dwProductVersionLS));
        }
        struct Translation {
            WORD language, codePage;
        } *translations = nullptr;
        // The length is in bytes, so at least one language and code-page pair must be there; only
        // the first is used.
        if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation",
                            reinterpret_cast<void **>(&translations), &length) ||
            length < sizeof(Translation)) {
            std::printf("error=no translation\n");
            status = 1;
            continue;
        }
        const wchar_t *names[] = {L"ProductName",     L"ProductVersion", L"FileVersion",
                                  L"FileDescription", L"LegalCopyright", L"OriginalFilename",
                                  L"CompanyName",     L"Comments"};
        for (const wchar_t *name : names) {
            wchar_t query[128];
            // Builds the block name from the pair in hex: language 0x0409 and code page 0x04B0
            // give "040904b0".
            swprintf(query, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translations[0].language,
                     translations[0].codePage, name);
            wchar_t *value = nullptr;
            // A string the resource lacks is skipped without an error line.
            if (VerQueryValueW(data.data(), query, reinterpret_cast<void **>(&value), &length) &&
                value)
                std::printf("%s=%s\n", utf8(name).c_str(), utf8(value).c_str());
        }
    }
    return status;
}
