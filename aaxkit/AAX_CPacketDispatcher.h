#pragma once
// Feeds data-in port fields from parameters: a registered parameter's packet becomes dirty when
// its value changes, and Dispatch posts every dirty packet through the controller (data-model
// thread).

#include "aaxkit/AAX_Types.h"

#include <string>
#include <vector>

class AAX_CParameterManager;
class AAX_IController;

class AAX_CPacketDispatcher
{
public:
    void Initialize(AAX_IController* controller, const AAX_CParameterManager* parameters);
    // A single-value packet: a discrete parameter of 2 steps gives an int32 0/1, any other a 32-bit float of
    // its normalized value. Registered packets start dirty.
    AAX_Result RegisterPacket(AAX_CParamID paramID, AAX_CFieldIndex field);
    // AAX_ERROR_INVALID_PARAMETER_ID when no packet is registered for the parameter is not an
    // error: parameters without packets are common; the result is then AAX_SUCCESS.
    AAX_Result SetDirty(AAX_CParamID paramID);
    AAX_Result Dispatch();

private:
    struct Packet
    {
        std::string paramID;
        AAX_CFieldIndex field;
        bool dirty;
    };
    AAX_IController* mController = nullptr;
    const AAX_CParameterManager* mParameters = nullptr;
    std::vector<Packet> mPackets;
};
