/*
 * Maps 0..1 onto a straight line from mMin to mMax and back, clamping in both directions. With -20
 * and 20, 0.75 gives -20 + 0.75 * 40 = 10, and 10 gives 30 / 40 = 0.75.
 */
#pragma once
// Linear taper between a minimum and a maximum real value.

#include "aaxkit/AAX_ITaperDelegate.h"

#include <algorithm>

template <typename T>
class AAX_CLinearTaperDelegate : public AAX_ITaperDelegate<T>
{
public:
    AAX_CLinearTaperDelegate(T minValue = 0, T maxValue = 1) : mMin(minValue), mMax(maxValue) {}
    AAX_CLinearTaperDelegate* Clone() const override { return new AAX_CLinearTaperDelegate(*this); }
    T ConstrainRealValue(T value) const override
    {
        // Sorts the two limits first, so a reversed range such as 10 down to 0 clamps correctly
        // too.
        return std::min(std::max(value, std::min(mMin, mMax)), std::max(mMin, mMax));
    }
    T NormalizedToReal(double normalizedValue) const override
    {
        const double n = std::min(std::max(normalizedValue, 0.0), 1.0);
        // Clamped again after the cast, since rounding to T could land just outside the range.
        return ConstrainRealValue(static_cast<T>(mMin + n * (mMax - mMin)));
    }
    double RealToNormalized(T realValue) const override
    {
        // An empty range would divide by zero below.
        if (mMax == mMin)
            return 0.0;
        return (static_cast<double>(ConstrainRealValue(realValue)) - mMin) / (static_cast<double>(mMax) - mMin);
    }

private:
    T mMin;
    T mMax;
};
