/*
 * Computes an expression's value while reading it from left to right, without building a tree.
 * Evaluate hands one Cursor down a chain of parse methods, one for each precedence level from
 * "or", the loosest, to the unary signs; each binary level gets its operands from the next tighter
 * one and loops while its own operators follow. The cursor must stand on the next unread character
 * at every handover. Truth values are plain doubles, and errors leave by exception, so there is no
 * partial result.
 */
#include "basictools/math/ArithmeticExpression.h"

#include "basictools/Exception.h"

#include <algorithm>
#include <cmath>

namespace
{

// Errors name this file without its folders.
constexpr const char* SourceBaseName(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p)
    {
        if (*p == '/' || *p == '\\')
            base = p + 1;
    }
    return base;
}

constexpr const char* kSourceFile = SourceBaseName(__FILE__);

bool IsTrue(double value)
{
    // NaN is neither below nor above zero and therefore counts as false.
    return value < 0.0 || value > 0.0;
}

double Truth(bool value)
{
    return value ? 1.0 : 0.0;
}

void SkipBlanks(ArithmeticExpression::Cursor& cursor)
{
    while (cursor.position < cursor.length && cursor.text[cursor.position] == ' ')
        ++cursor.position;
}

bool AtEnd(const ArithmeticExpression::Cursor& cursor)
{
    return cursor.position >= cursor.length;
}

char Current(const ArithmeticExpression::Cursor& cursor)
{
    return cursor.text[cursor.position];
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The characters that end a constant name ("{" opens a part that belongs to the name).
bool EndsName(char c)
{
    switch (c)
    {
    // The operators ^, M and m and the words "or" and "and" are not listed, so a blank must stand
    // between a name and one of these: xMy is a single name.
    case ' ': case '(': case ')': case '*': case '/': case '\\': case '%': case '+':
    case '-': case '<': case '>': case '=': case '!': case '&': case '|': case '{':
        return true;
    default:
        return false;
    }
}

} // namespace

double ArithmeticExpression::Evaluate(std::string_view expression, const ConstantTable& constants)
{
    Cursor cursor(expression);
    const double value = ParseExpression(cursor, constants);
    // Parsing stops without an error at a character that no level can use, such as the ")" in
    // "1)", so leftovers must be caught here.
    if (!AtEnd(cursor))
        Fail(cursor, "Unknown character or missing operator", __LINE__);
    return value;
}

double ArithmeticExpression::ParseExpression(Cursor& cursor, const ConstantTable& constants)
{
    double left = ParseAnd(cursor, constants);
    for (;;)
    {
        SkipBlanks(cursor);
        if (AtEnd(cursor))
            return left;
        const char c = Current(cursor);
        // One character selects the operator and ExpectOperator then demands the rest, so 1 | 0 is
        // an error. Other characters, such as a closing parenthesis, are left to the caller.
        if (c == '|')
            ExpectOperator(cursor, "||");
        else if (c == 'o')
            ExpectOperator(cursor, "or");
        else
            return left;
        // Both operands are always evaluated (no short circuit): errors on the right are reported.
        const double right = ParseAnd(cursor, constants);
        left = Truth(IsTrue(left) || IsTrue(right));
    }
}

double ArithmeticExpression::ParseAnd(Cursor& cursor, const ConstantTable& constants)
{
    // Binds tighter than "or": 1 || 0 && 0 takes 0 && 0 as the right operand of || and gives 1.
    double left = ParseEquality(cursor, constants);
    for (;;)
    {
        SkipBlanks(cursor);
        if (AtEnd(cursor))
            return left;
        const char c = Current(cursor);
        if (c == '&')
            ExpectOperator(cursor, "&&");
        else if (c == 'a')
            ExpectOperator(cursor, "and");
        else
            return left;
        const double right = ParseEquality(cursor, constants);
        left = Truth(IsTrue(left) && IsTrue(right));
    }
}

double ArithmeticExpression::ParseEquality(Cursor& cursor, const ConstantTable& constants)
{
    double left = ParseRelational(cursor, constants);
    for (;;)
    {
        SkipBlanks(cursor);
        if (AtEnd(cursor))
            return left;
        const char c = Current(cursor);
        if (c != '=' && c != '!')
            return left;
        ExpectOperator(cursor, c == '=' ? "==" : "!=");
        const double right = ParseRelational(cursor, constants);
        // Built from < and > alone, so a NaN on either side compares as equal. Chains go left to
        // right: 3 == 3 == 1 becomes 1 == 1 and gives 1.
        const bool equal = !(left < right || left > right);
        left = Truth(c == '=' ? equal : !equal);
    }
}

double ArithmeticExpression::ParseRelational(Cursor& cursor, const ConstantTable& constants)
{
    double left = ParseAdditive(cursor, constants);
    for (;;)
    {
        SkipBlanks(cursor);
        if (AtEnd(cursor))
            return left;
        const char c = Current(cursor);
        if (c != '<' && c != '>')
            return left;
        ++cursor.position;
        SkipBlanks(cursor);
        bool orEqual = false;
        if (!AtEnd(cursor) && Current(cursor) == '=')
        {
            orEqual = true;
            ++cursor.position;
        }
        const double right = ParseAdditive(cursor, constants);
        // The result is the next left operand: 3 > 2 > 1 becomes 1 > 1, which is 0.
        if (c == '<')
            left = Truth(orEqual ? left <= right : left < right);
        else
            left = Truth(orEqual ? left >= right : left > right);
    }
}

double ArithmeticExpression::ParseAdditive(Cursor& cursor, const ConstantTable& constants)
{
    double left = ParseMultiplicative(cursor, constants);
    for (;;)
    {
        SkipBlanks(cursor);
        if (AtEnd(cursor))
            return left;
        const char c = Current(cursor);
        if (c != '+' && c != '-')
            return left;
        ++cursor.position;
        const double right = ParseMultiplicative(cursor, constants);
        // Updating left inside the loop groups to the left: 10 - 4 - 3 is 6 - 3 = 3.
        left = c == '+' ? left + right : left - right;
    }
}

double ArithmeticExpression::ParseMultiplicative(Cursor& cursor, const ConstantTable& constants)
{
    double left = ParseUnary(cursor, constants);
    for (;;)
    {
        SkipBlanks(cursor);
        if (AtEnd(cursor))
            return left;
        const char c = Current(cursor);
        switch (c)
        {
        // All seven operators share one level and group to the left, so 2 * 3 ^ 2 is 6 ^ 2 = 36.
        case '*': case '/': case '%': case '\\': case '^': case 'M': case 'm':
            break;
        default:
            return left;
        }
        ++cursor.position;
        const double right = ParseUnary(cursor, constants);
        switch (c)
        {
        case '*': left = left * right; break;
        case '/': left = left / right; break;
        case '%': left = std::fmod(left, right); break;
        case '\\': left = std::floor(left / right); break;
        case '^': left = std::pow(left, right); break;
        case 'M': left = std::max(left, right); break;
        default: left = std::min(left, right); break;
        }
    }
}

double ArithmeticExpression::ParseUnary(Cursor& cursor, const ConstantTable& constants)
{
    for (;;)
    {
        SkipBlanks(cursor);
        // Catches a missing last operand, as in "1 +", and keeps Current from reading past the
        // end.
        if (AtEnd(cursor))
            Fail(cursor, "Unexpected end", __LINE__);
        const char c = Current(cursor);
        if (c == '+')
        {
            ++cursor.position;
            continue;
        }
        if (c == '!')
        {
            ++cursor.position;
            // Only the next unary operand is negated: !0 + 1 is 1 + 1 = 2.
            return Truth(!IsTrue(ParseUnary(cursor, constants)));
        }
        if (c == '-')
        {
            ++cursor.position;
            // The sign binds tighter than the binary operators, so -2 ^ 2 is 4.
            return -ParseUnary(cursor, constants);
        }
        if (c == '(')
        {
            ++cursor.position;
            const double value = ParseExpression(cursor, constants);
            SkipBlanks(cursor);
            if (AtEnd(cursor) || Current(cursor) != ')')
                Fail(cursor, "Mismatched parentheses", __LINE__);
            ++cursor.position;
            return value;
        }
        if (IsDigit(c) || c == '.')
            return ParseNumber(cursor);
        // Anything else is tried as a name, so a stray * ends in the "Missing operand" error.
        return ParseConstant(cursor, constants);
    }
}

double ArithmeticExpression::ParseNumber(Cursor& cursor)
{
    // Blanks between digits are skipped, so 1 000 is 1000. For 12.5 the whole part grows from 1 to
    // 12, then 5 * 0.1 is added. There is no exponent form: 1e3 stops at the e.
    double value = 0.0;
    for (; !AtEnd(cursor); ++cursor.position)
    {
        const char c = Current(cursor);
        if (IsDigit(c))
            value = value * 10.0 + (c - '0');
        else if (c != ' ')
            break;
    }
    if (AtEnd(cursor) || Current(cursor) != '.')
        return value;
    ++cursor.position;
    double factor = 0.1;
    for (; !AtEnd(cursor); ++cursor.position)
    {
        const char c = Current(cursor);
        if (IsDigit(c))
        {
            value += (c - '0') * factor;
            factor *= 0.1;
        }
        else if (c != ' ')
        {
            break;
        }
    }
    return value;
}

double ArithmeticExpression::ParseConstant(Cursor& cursor, const ConstantTable& constants)
{
    // The scan moves end, not the cursor, so both errors below point at the start of the name.
    const std::size_t start = cursor.position;
    std::size_t end = start;
    while (end < cursor.length)
    {
        const char c = cursor.text[end];
        if (c == '{')
        {
            // Braces hide operators: a{x+y} is one name, braces included.
            const std::size_t close = cursor.text.find('}', end + 1);
            // A "{" without a closing "}" is an ordinary name character.
            end = close == std::string_view::npos ? end + 1 : close + 1;
            continue;
        }
        if (EndsName(c))
            break;
        ++end;
    }
    const std::string_view name = cursor.text.substr(start, end - start);
    if (name.empty())
        Fail(cursor, "Missing operand", __LINE__);
    const auto entry = constants.find(name);
    if (entry == constants.end())
        Fail(cursor, "Unknown constant: " + std::string(name), __LINE__);
    cursor.position = end;
    return entry->second;
}

void ArithmeticExpression::ExpectOperator(Cursor& cursor, std::string_view op)
{
    const std::size_t start = cursor.position;
    ++cursor.position;
    // The caller has matched the first character, so the loop starts at 1. Blanks may split the
    // operator, as in "| |"; for "1 |+ 2" the error shows '|' as found.
    for (std::size_t i = 1; i < op.size(); ++i)
    {
        SkipBlanks(cursor);
        if (AtEnd(cursor) || Current(cursor) != op[i])
        {
            const std::string found(cursor.text.substr(start, cursor.position - start));
            Fail(cursor, "Unknown operator '" + found + "', did you mean '" + std::string(op) + "' ?", __LINE__);
        }
        ++cursor.position;
    }
}

std::string ArithmeticExpression::FormatError(const Cursor& cursor, std::string_view message)
{
    std::string text;
    text.reserve(message.size() + cursor.text.size() + cursor.position + 20);
    text.append(message);
    text.append(" in expression:\n");
    text.append(cursor.text);
    text.push_back('\n');
    // One blank for each character before the cursor puts the caret below it: at position 4 it
    // stands in the fifth column.
    text.append(cursor.position, ' ');
    text.append("^\n");
    return text;
}

void ArithmeticExpression::Fail(const Cursor& cursor, std::string_view message, int line)
{
    // Callers rely on this never returning: ParseConstant reads entry->second straight after its
    // test.
    throw Veltrix::CException(FormatError(cursor, message), kSourceFile, line);
}
