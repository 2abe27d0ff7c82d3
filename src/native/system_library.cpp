// SPDX-License-Identifier: MIT
#include "system_library.h"

#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include "linux/exports.h"
#endif

namespace tavrel::native {

namespace {

#if defined(_WIN32)
std::wstring widen(const std::string& ascii)
{
    return std::wstring(ascii.begin(), ascii.end());
}

// Only the system folder is searched: a bare name would be looked up in the
// program's own folder first, where anyone who can write there could plant a
// library of that name to run inside an elevated program.
void* openLibrary(const std::string& fileName)
{
    return reinterpret_cast<void*>(
        LoadLibraryExW(widen(fileName).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
}

void* findExport(void* library, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(void* library)
{
    FreeLibrary(static_cast<HMODULE>(library));
}
#else
void* openLibrary(const std::string& fileName)
{
    return const_cast<linuxapi::ExportTable*>(linuxapi::findLibrary(fileName));
}

void* findExport(void* library, const char* name)
{
    return linuxapi::findExport(*static_cast<const linuxapi::ExportTable*>(library), name);
}

void closeLibrary(void*) {}
#endif

}  // namespace

SystemLibrary::SystemLibrary(std::string fileName) : m_fileName(std::move(fileName)) {}

SystemLibrary::~SystemLibrary()
{
    if (void* library = m_handle.load())
        closeLibrary(library);
}

void* SystemLibrary::handle()
{
    if (void* library = m_handle.load(std::memory_order_acquire))
        return library;
    std::lock_guard lock(m_mutex);
    if (void* library = m_handle.load(std::memory_order_relaxed))
        return library;
    void* library = openLibrary(m_fileName);
    if (!library)
        throw NativeError("не удалось загрузить системную библиотеку " + m_fileName);
    m_handle.store(library, std::memory_order_release);
    return library;
}

void* SystemLibrary::find(const char* exportName)
{
    return findExport(handle(), exportName);
}

void* SystemLibrary::resolve(const char* exportName)
{
    void* function = findExport(handle(), exportName);
    if (!function)
        throw NativeError("функция " + std::string(exportName) + " не найдена в библиотеке " +
                          m_fileName);
    return function;
}

}  // namespace tavrel::native
