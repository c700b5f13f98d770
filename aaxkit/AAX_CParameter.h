#pragma once
// A parameter of value type T (bool or float) with its taper and display delegates.
// Data-model thread; SetNormalizedValue, Touch and Release may come from any plug-in thread
// (they only post to the host).

#include "aaxkit/AAX_IAutomationDelegate.h"
#include "aaxkit/AAX_IDisplayDelegate.h"
#include "aaxkit/AAX_IParameter.h"
#include "aaxkit/AAX_ITaperDelegate.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

template <typename T>
class AAX_CParameter : public AAX_IParameter
{
public:
    AAX_CParameter(const std::string& identifier, const std::string& name, T defaultValue,
                   const AAX_ITaperDelegate<T>& taper, const AAX_IDisplayDelegate<T>& display, bool automatable)
        : mIdentifier(identifier), mName(name), mTaper(taper.Clone()), mDisplay(display.Clone()),
          mAutomatable(automatable)
    {
        mDefault = mTaper->RealToNormalized(mTaper->ConstrainRealValue(defaultValue));
        // A default that is no number (a plug-in answering NaN) would be saved into the controls
        // chunk, which then cannot be restored.
        if (!std::isfinite(mDefault))
            mDefault = 0.0;
        mNormalized = mDefault;
    }

    const std::string& Identifier() const override { return mIdentifier; }
    const std::string& Name() const override { return mName; }
    void SetName(const std::string& name) override { mName = name; }
    bool Automatable() const override { return mAutomatable; }
    void SetNumberOfSteps(std::uint32_t steps) override { mSteps = steps; }
    std::uint32_t GetNumberOfSteps() const override { return mSteps; }
    void SetType(AAX_EParameterType type) override { mType = type; }
    AAX_EParameterType GetType() const override { return mType; }
    double GetNormalizedValue() const override { return mNormalized; }
    double GetNormalizedDefaultValue() const override { return mDefault; }

    // A value that is no number (NaN, an infinity) is ignored: the current value stays.
    void SetNormalizedValue(double value) override
    {
        if (!std::isfinite(value))
            return;
        value = std::min(std::max(value, 0.0), 1.0);
        if (mDelegate != nullptr)
            mDelegate->PostSetValueRequest(mIdentifier.c_str(), value);
        else
            UpdateNormalizedValue(value);
    }
    void UpdateNormalizedValue(double value) override
    {
        if (std::isfinite(value))
            mNormalized = std::min(std::max(value, 0.0), 1.0);
    }

    T GetValue() const { return mTaper->NormalizedToReal(mNormalized); }

    bool GetValueString(std::int32_t maxLength, std::string* text) const override
    {
        if (!mDisplay->ValueToString(GetValue(), text))
            return false;
        if (maxLength >= 0 && text->size() > static_cast<std::size_t>(maxLength))
            text->resize(static_cast<std::size_t>(maxLength));
        return true;
    }
    void Touch() override
    {
        if (mDelegate != nullptr)
            mDelegate->PostTouchRequest(mIdentifier.c_str());
    }
    void Release() override
    {
        if (mDelegate != nullptr)
            mDelegate->PostReleaseRequest(mIdentifier.c_str());
    }
    void SetAutomationDelegate(AAX_IAutomationDelegate* delegate) override { mDelegate = delegate; }

private:
    const std::string mIdentifier;
    std::string mName;
    std::unique_ptr<AAX_ITaperDelegate<T>> mTaper;
    std::unique_ptr<AAX_IDisplayDelegate<T>> mDisplay;
    const bool mAutomatable;
    std::uint32_t mSteps = 128;
    AAX_EParameterType mType = AAX_eParameterType_Continuous;
    double mDefault = 0.0;
    double mNormalized = 0.0;  // data-model thread
    AAX_IAutomationDelegate* mDelegate = nullptr;
};
