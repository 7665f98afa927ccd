/*
 * Converts between the program's UTF-8 strings and the UTF-16 of the wide Windows calls, so names,
 * arguments and error texts don't pass through the code page. wide() and utf8() do this at each
 * boundary, and lastError() words the failures that writePrivateFile throws.
 */
#include "platform/Paths.h"

#include <fstream>
#include <stdexcept>
#include <windows.h>
#include <shellapi.h>

namespace rd::platform {
namespace {

std::wstring wide(const std::string& s) {
    // The conversion call treats a length of zero as an error, so empty text is answered here.
    if (s.empty()) return {};
    // Without an output buffer this call only returns the size needed. The explicit input length
    // keeps a terminator out of the count: "é" goes in as 2 bytes and comes out as 1 wide unit.
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::string utf8(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

// Call it right after the failure, before another system call can replace the error code.
std::string lastError() {
    wchar_t* text = nullptr;
    ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, ::GetLastError(), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // text stays null when the system has no message for the code. Otherwise the system allocated
    // it, hence the LocalFree.
    std::string s = text ? utf8(text) : std::string("erro desconhecido");
    ::LocalFree(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == '.')) s.pop_back();
    return s;
}

}  // namespace

std::string executableFolder() {
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return ".\\";
        // A name that fits returns its length without the terminator, which is below the buffer
        // size. A result equal to the size means it was cut, so 260 units grow to 520 and the call
        // is repeated.
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(buf.size() * 2);  // cut at the buffer's end: a longer name
    }
    const std::string exe = utf8(buf);
    const std::size_t slash = exe.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".\\") : exe.substr(0, slash + 1);
}

std::filesystem::path pathOf(const std::string& s) { return std::filesystem::path(wide(s)); }

std::string absolutePath(const std::string& s) {
    return utf8(std::filesystem::absolute(pathOf(s)).lexically_normal().wstring());
}

std::vector<std::string> arguments(int argc, char** argv) {
    int n = 0;
    wchar_t** w = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    if (!w) return {argv + 1, argv + argc};
    std::vector<std::string> out;
    // Starts at 1 to leave out the program name, as the argv fallback does.
    for (int i = 1; i < n; ++i) out.push_back(utf8(w[i]));
    ::LocalFree(w);
    return out;
}

// Windows gives a new file its folder's permissions; the folder decides who reads it.
void writePrivateFile(const std::string& path, const std::string& bytes) {
    const HANDLE h = ::CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("Não foi possível gravar " + path + ": " + lastError());
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        if (!::WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n, nullptr)) {
            // Read before CloseHandle, which may change the last error.
            const std::string why = lastError();
            ::CloseHandle(h);
            throw std::runtime_error("Não foi possível gravar " + path + ": " + why);
        }
        done += n;
    }
    if (!::CloseHandle(h)) throw std::runtime_error("Não foi possível gravar " + path + ": " + lastError());
}

}  // namespace rd::platform
