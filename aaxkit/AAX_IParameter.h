#pragma once
// One parameter of the parameter manager, seen without its value type.

#include "aaxkit/AAX_Types.h"

#include <string>

class AAX_IAutomationDelegate;

class AAX_IParameter
{
public:
    virtual ~AAX_IParameter() = default;
    virtual const std::string& Identifier() const = 0;
    virtual const std::string& Name() const = 0;
    virtual void SetName(const std::string& name) = 0;
    virtual bool Automatable() const = 0;
    virtual void SetNumberOfSteps(std::uint32_t steps) = 0;
    virtual std::uint32_t GetNumberOfSteps() const = 0;
    virtual void SetType(AAX_EParameterType type) = 0;
    virtual AAX_EParameterType GetType() const = 0;
    virtual double GetNormalizedValue() const = 0;
    virtual double GetNormalizedDefaultValue() const = 0;
    // A request through the automation delegate (stored at once without one).
    virtual void SetNormalizedValue(double value) = 0;
    // Stores the value (the host's update).
    virtual void UpdateNormalizedValue(double value) = 0;
    virtual bool GetValueString(std::int32_t maxLength, std::string* text) const = 0;
    virtual void Touch() = 0;
    virtual void Release() = 0;
    virtual void SetAutomationDelegate(AAX_IAutomationDelegate* delegate) = 0;
};
