/*
 * Formats the value through a double with printf rounding, so 1.5 at the default precision reads
 * "1.50".
 */
#pragma once
// Shows a number with a fixed count of decimals.

#include "aaxkit/AAX_IDisplayDelegate.h"

#include <cstdio>
#include <string>

template <typename T, std::int32_t Precision = 2>
class AAX_CNumberDisplayDelegate : public AAX_IDisplayDelegate<T>
{
public:
    AAX_CNumberDisplayDelegate* Clone() const override { return new AAX_CNumberDisplayDelegate(*this); }
    bool ValueToString(T value, std::string* text) const override
    {
        // snprintf cuts longer output to 63 characters and a terminator, so a huge value or
        // Precision gives shortened text, not an overrun.
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.*f", static_cast<int>(Precision), static_cast<double>(value));
        *text = buffer;
        return true;
    }
};
