#pragma once
// The parameters of one effect-parameters object, in the order they were added (data-model
// thread). Owns them.

#include "aaxkit/AAX_IParameter.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class AAX_IAutomationDelegate;

class AAX_CParameterManager
{
public:
    // Takes ownership; false (and the parameter deleted) when its id is already used.
    bool AddParameter(AAX_IParameter* parameter);
    AAX_IParameter* GetParameterByID(AAX_CParamID id) const;
    AAX_IParameter* GetParameter(std::int32_t index) const;
    std::int32_t NumParameters() const { return static_cast<std::int32_t>(mParameters.size()); }
    void RemoveAll();
    // Given to every parameter, present and future.
    void SetAutomationDelegate(AAX_IAutomationDelegate* delegate);

private:
    std::vector<std::unique_ptr<AAX_IParameter>> mParameters;
    std::map<std::string, std::size_t, std::less<>> mIndexById;
    AAX_IAutomationDelegate* mDelegate = nullptr;
};
