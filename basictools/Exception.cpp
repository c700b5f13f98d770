/*
 * Builds the whole text in the constructor, so what() only returns a pointer into the exception
 * itself.
 */
#include "basictools/Exception.h"

#include <utility>

namespace Veltrix
{

CException::CException(std::string message, const char* location, int line)
    : m_text(std::move(message))
{
    m_text += '(';
    if (location != nullptr)
        m_text += location;
    m_text += ':';
    m_text += std::to_string(line);
    m_text += ')';
}

CException::~CException() = default;

const char* CException::what() const noexcept
{
    return m_text.c_str();
}

} // namespace Veltrix
