/*
 * Keeps parameters in insertion order, with a map from identifier to position for lookups by id.
 */
#include "aaxkit/AAX_CParameterManager.h"

bool AAX_CParameterManager::AddParameter(AAX_IParameter* parameter)
{
    // Ownership is taken before the check, so the early return also frees a duplicate.
    std::unique_ptr<AAX_IParameter> owned(parameter);
    if (!owned || mIndexById.count(owned->Identifier()) != 0)
        return false;
    owned->SetAutomationDelegate(mDelegate);
    // Read before the push, size() is the new parameter's position: 0 for the first, 2 for the
    // third.
    mIndexById.emplace(owned->Identifier(), mParameters.size());
    mParameters.push_back(std::move(owned));
    return true;
}

AAX_IParameter* AAX_CParameterManager::GetParameterByID(AAX_CParamID id) const
{
    if (id == nullptr)
        return nullptr;
    // Stored positions stay valid because parameters are only appended or all removed together.
    auto it = mIndexById.find(std::string_view(id));
    return it == mIndexById.end() ? nullptr : mParameters[it->second].get();
}

AAX_IParameter* AAX_CParameterManager::GetParameter(std::int32_t index) const
{
    if (index < 0 || index >= NumParameters())
        return nullptr;
    return mParameters[static_cast<std::size_t>(index)].get();
}

void AAX_CParameterManager::RemoveAll()
{
    mIndexById.clear();
    mParameters.clear();
}

void AAX_CParameterManager::SetAutomationDelegate(AAX_IAutomationDelegate* delegate)
{
    mDelegate = delegate;
    for (auto& parameter : mParameters)
        parameter->SetAutomationDelegate(delegate);
}
