#pragma once
// Turns a parameter's real value into the text the host shows.

#include <string>

template <typename T>
class AAX_IDisplayDelegate
{
public:
    virtual ~AAX_IDisplayDelegate() = default;
    virtual AAX_IDisplayDelegate* Clone() const = 0;
    virtual bool ValueToString(T value, std::string* text) const = 0;
};
