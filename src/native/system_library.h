// SPDX-License-Identifier: MIT
#pragma once

// Run-time binding of system functions: a library opened once by its file name,
// an export looked up once by name and kept with its fixed native signature.
// On Windows this is LoadLibraryExW from the system folder alone, and
// GetProcAddress; elsewhere the libraries are the tables of our own
// implementations (native/linux/exports.h).

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>

namespace tavrel::native {

// A system library or function that cannot be resolved, or native memory that
// cannot be allocated. Its text is shown to the user, so it is Russian.
class NativeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SystemLibrary {
public:
    explicit SystemLibrary(std::string fileName);
    ~SystemLibrary();
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;

    const std::string& fileName() const { return m_fileName; }

    // The address of an export; opens the library on first use. Throws
    // NativeError naming the library or the export that cannot be found.
    void* resolve(const char* exportName);
    // The address of an export the library may lack: null where it does.
    // Throws NativeError only when the library itself cannot be opened.
    void* find(const char* exportName);

private:
    void* handle();

    std::string m_fileName;
    std::mutex m_mutex;
    std::atomic<void*> m_handle{nullptr};
};

// One export of a library, bound on first use and then kept. Safe to use first
// from any thread; a failed lookup is retried on the next use.
template <typename Signature>
class LazyExport {
public:
    LazyExport(SystemLibrary& library, const char* exportName)
        : m_library(library), m_exportName(exportName) {}

    Signature* get()
    {
        if (Signature* bound = m_function.load(std::memory_order_acquire))
            return bound;
        auto* bound = reinterpret_cast<Signature*>(m_library.resolve(m_exportName));
        m_function.store(bound, std::memory_order_release);
        return bound;
    }

    template <typename... Args>
    auto operator()(Args&&... args) { return get()(std::forward<Args>(args)...); }

    // The export, or null where the library lacks it; looked up on every
    // call until found.
    Signature* find()
    {
        if (Signature* bound = m_function.load(std::memory_order_acquire))
            return bound;
        auto* bound = reinterpret_cast<Signature*>(m_library.find(m_exportName));
        if (bound)
            m_function.store(bound, std::memory_order_release);
        return bound;
    }

private:
    SystemLibrary& m_library;
    const char* m_exportName;
    std::atomic<Signature*> m_function{nullptr};
};

}  // namespace tavrel::native
