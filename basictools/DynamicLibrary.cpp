/*
 * Owns one platform library handle, null meaning nothing loaded: Load replaces it, Symbol looks
 * names up in it and the destructor closes it.
 */
#include "basictools/DynamicLibrary.h"

#include "basictools/platform/Platform.h"

DynamicLibrary::~DynamicLibrary()
{
    if (m_module != nullptr)
        Veltrix::Platform::CloseLibrary(m_module);
    m_module = nullptr;
    m_error.clear();
}

bool DynamicLibrary::Load(const char* path)
{
    // A second load would otherwise leak the library held.
    if (m_module != nullptr)
    {
        // Closed before the new open, so a failed load leaves nothing loaded.
        Veltrix::Platform::CloseLibrary(m_module);
        m_module = nullptr;
    }
    std::string error;
    m_module = Veltrix::Platform::OpenLibrary(path, error);
    if (m_module == nullptr)
        m_error = error;
    return m_module != nullptr;
}

void* DynamicLibrary::Symbol(const char* name) const
{
    return Veltrix::Platform::LibrarySymbol(m_module, name);
}
