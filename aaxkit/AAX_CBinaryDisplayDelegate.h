/*
 * Picks one of two stored texts by the truth of the value and copies it into the caller's string,
 * which must not be null.
 */
#pragma once
// Shows an on/off value as one of two texts.

#include "aaxkit/AAX_IDisplayDelegate.h"

#include <string>

template <typename T>
class AAX_CBinaryDisplayDelegate : public AAX_IDisplayDelegate<T>
{
public:
    AAX_CBinaryDisplayDelegate(const char* falseText, const char* trueText) : mFalse(falseText), mTrue(trueText) {}
    AAX_CBinaryDisplayDelegate* Clone() const override { return new AAX_CBinaryDisplayDelegate(*this); }
    bool ValueToString(T value, std::string* text) const override
    {
        *text = value ? mTrue : mFalse;
        return true;
    }

private:
    // Owned copies, so the constructor's pointers need not outlive the call and a clone carries
    // its own texts.
    std::string mFalse;
    std::string mTrue;
};
