#pragma once
// Taper of an on/off parameter: normalized values of 0.5 and above are true.

#include "aaxkit/AAX_ITaperDelegate.h"

template <typename T>
class AAX_CBinaryTaperDelegate : public AAX_ITaperDelegate<T>
{
public:
    AAX_CBinaryTaperDelegate* Clone() const override { return new AAX_CBinaryTaperDelegate(*this); }
    T ConstrainRealValue(T value) const override { return value ? T(1) : T(0); }
    T NormalizedToReal(double normalizedValue) const override { return normalizedValue >= 0.5 ? T(1) : T(0); }
    double RealToNormalized(T realValue) const override { return realValue ? 1.0 : 0.0; }
};
