#pragma once

#include <string>

// A loaded shared library and the text of its last load error. Used by one owner at a time.
class DynamicLibrary
{
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Loads the library at path (narrow, in the file-name encoding), resolving every symbol now.
    // Never throws: false leaves the system's reason in GetError. A successful load keeps the
    // previous error text. A library already held is released first.
    bool Load(const char* path);

    const std::string& GetError() const { return m_error; }

    // The entry point of that name, or null (nothing loaded, or no such symbol).
    void* Symbol(const char* name) const;

    bool IsLoaded() const { return m_module != nullptr; }

private:
    void* m_module = nullptr;  // owner's thread only
    std::string m_error;       // owner's thread only
};
