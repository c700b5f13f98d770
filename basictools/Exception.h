#pragma once

#include <exception>
#include <string>

namespace Veltrix
{

// The system's exception for structural and configuration errors. Its text carries where it was
// raised: message + "(" + location + ":" + line + ")".
class CException : public std::exception
{
public:
    // location: the raising source file's path, or the raising function's qualified name.
    CException(std::string message, const char* location, int line);
    ~CException() override;

    const char* what() const noexcept override;

private:
    std::string m_text;
};

} // namespace Veltrix

#define VELTRIX_THROW(messageString) throw ::Veltrix::CException((messageString), __FILE__, __LINE__)
