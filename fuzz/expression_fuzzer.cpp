// Fuzzes the expression evaluator with arbitrary text over a fixed table of constants.
#include "basictools/Exception.h"
#include "basictools/math/ArithmeticExpression.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace
{

const ArithmeticExpression::ConstantTable& Constants()
{
    static const ArithmeticExpression::ConstantTable constants{
        {"w", 640.0}, {"h", 480.0}, {"margin", 8.0}, {"zero", 0.0}, {"${pad}", 3.0}, {"x{a b}y", 2.0}, {"n.m_1", -1.5}};
    return constants;
}

// Nesting depth is unbounded by design (expressions come from shipped resource files), so the
// input is kept short enough that "((((..." cannot exhaust the stack of an instrumented build.
constexpr std::size_t kMaxInputLength = 1024;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kMaxInputLength)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    bool evaluated = false;
    double value = 0.0;
    try
    {
        value = ArithmeticExpression::Evaluate(text, Constants());
        evaluated = true;
    }
    catch (const Veltrix::CException& e)
    {
        // Every message shows the whole expression and a caret line no longer than it (what()
        // is a C string, so only texts without zero bytes can be compared).
        if (text.find('\0') != std::string_view::npos)
            return 0;
        const std::string what = e.what();
        const std::string marker = " in expression:\n" + std::string(text) + "\n";
        const std::size_t at = what.find(marker);
        if (at == std::string::npos)
            std::abort();
        const std::size_t caret = what.find("^\n", at + marker.size());
        if (caret == std::string::npos || caret - (at + marker.size()) > text.size())
            std::abort();
    }

    // The top level on its own must agree with Evaluate and never run past the text.
    ArithmeticExpression::Cursor cursor(text);
    try
    {
        const double partial = ArithmeticExpression::ParseExpression(cursor, Constants());
        if (cursor.position > text.size())
            std::abort();
        if (evaluated)
        {
            if (cursor.position != text.size())
                std::abort();
            const bool bothNaN = std::isnan(partial) && std::isnan(value);
            if (!bothNaN && std::memcmp(&partial, &value, sizeof(double)) != 0)
                std::abort();
        }
    }
    catch (const Veltrix::CException&)
    {
        if (evaluated)
            std::abort();
    }
    return 0;
}
