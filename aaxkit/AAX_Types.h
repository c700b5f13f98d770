#pragma once
// Basic AAX types, result codes, identifiers and constants of the AAX kit (see AAX.h).

#include <cstdint>

typedef std::int32_t AAX_Result;
typedef std::uint32_t AAX_CTypeID;
typedef std::uint32_t AAX_CFieldIndex;
typedef std::int32_t AAX_CPropertyValue;
typedef std::int32_t AAX_CProcPtrID;
typedef const char* AAX_CParamID;
typedef double AAX_CParamValue;

// A four-character code: the first character in the most significant byte.
constexpr AAX_CTypeID AAX_FourCC(const char (&code)[5])
{
    return (static_cast<AAX_CTypeID>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<AAX_CTypeID>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<AAX_CTypeID>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<AAX_CTypeID>(static_cast<unsigned char>(code[3]));
}

enum AAX_EError : AAX_Result
{
    AAX_SUCCESS = 0,
    AAX_ERROR_INVALID_PARAMETER_ID = -20001,
    AAX_ERROR_INVALID_STRING_CONVERSION = -20002,
    AAX_ERROR_NULL_OBJECT = -20004,
    AAX_ERROR_INVALID_CHUNK_INDEX = -20006,
    AAX_ERROR_INVALID_CHUNK_ID = -20007,
    AAX_ERROR_INCORRECT_CHUNK_SIZE = -20008,
    AAX_ERROR_UNIMPLEMENTED = -20009,
    AAX_ERROR_INVALID_PARAMETER_INDEX = -20010,
    AAX_ERROR_NOT_INITIALIZED = -20011,
    AAX_ERROR_INVALID_ARGUMENT = -20012,
    AAX_ERROR_BUSY = -20013,               // the call could not run now (e.g. processing did not pause)
    AAX_ERROR_UNKNOWN_EXCEPTION = -20030,  // an exception was caught at the plug-in boundary
};

// Version of the kit answered by ACFGetSDKVersion.
constexpr std::uint64_t kAAXKitVersion = 0x0001000000000000ull;

// Plug-in categories.
enum AAX_EPlugInCategory : std::uint32_t
{
    AAX_ePlugInCategory_None = 0x00000000,
    AAX_ePlugInCategory_SWGenerators = 0x00000800, // instruments
};

// Factory selectors of AddProcPtr.
enum AAX_EProcPtrID : AAX_CProcPtrID
{
    kAAX_ProcPtrID_Create_EffectParameters = 0,
    kAAX_ProcPtrID_Create_EffectGUI = 1,
};

// Stem formats: the channel count in the low 16 bits.
enum AAX_EStemFormat : std::int32_t
{
    AAX_eStemFormat_None = 0,
    AAX_eStemFormat_Mono = 1,
    AAX_eStemFormat_Stereo = 0x10002,
};

// MIDI node types.
enum AAX_EMIDINodeType : std::int32_t
{
    AAX_eMIDINodeType_LocalInput = 0,
    AAX_eMIDINodeType_LocalOutput = 1,
    AAX_eMIDINodeType_Global = 2,
    AAX_eMIDINodeType_Transport = 3,
};

// Data-in port types.
enum AAX_EDataInPortType : std::int32_t
{
    AAX_eDataInPortType_Unbuffered = 0,
    AAX_eDataInPortType_Buffered = 1,
};

// Options of a private-data field.
enum AAX_EPrivateDataOptions : std::int32_t
{
    AAX_ePrivateDataOptions_DefaultOptions = 0,
};

// Property ids of a component's property map.
enum AAX_EProperty : std::int32_t
{
    AAX_eProperty_ManufacturerID = 11,
    AAX_eProperty_ProductID = 12,
    AAX_eProperty_PlugInID_Native = 13,
    AAX_eProperty_InputStemFormat = 51,
    AAX_eProperty_OutputStemFormat = 52,
    AAX_eProperty_UsesTransport = 58,        // value: bit mask of transport features used
    AAX_eProperty_CanBypass = 60,
    AAX_eProperty_LatencyContribution = 116,
    AAX_eProperty_UsesClientGUI = 151,
};

// Source of a parameter update.
enum AAX_EUpdateSource : std::int32_t
{
    AAX_eUpdateSource_Unspecified = 0,
    AAX_eUpdateSource_Parameter = 1,
    AAX_eUpdateSource_Chunk = 2,
    AAX_eUpdateSource_Delta = 3,
};

enum AAX_EParameterType : std::int32_t
{
    AAX_eParameterType_Discrete = 0,
    AAX_eParameterType_Continuous = 1,
};

enum AAX_EViewContainer_Type : std::int32_t
{
    AAX_eViewContainer_Type_NULL = 0,
    AAX_eViewContainer_Type_NSView = 1,
    AAX_eViewContainer_Type_UIView = 2,
    AAX_eViewContainer_Type_HWND = 3,
    AAX_eViewContainer_Type_X11 = 4,  // GetPtr answers an X11 Window id
};

// Notifications of NotificationReceived.
enum AAX_ENotificationEvent : AAX_CTypeID
{
    AAX_eNotificationEvent_EnteringOfflineMode = AAX_FourCC("AXof"),
    AAX_eNotificationEvent_ExitingOfflineMode = AAX_FourCC("AXox"),
    AAX_eNotificationEvent_SideChainBeingConnected = AAX_FourCC("ASsc"),
    AAX_eNotificationEvent_PreviewState = AAX_FourCC("ASPv"),
};

// A point of the view, in pixels.
struct AAX_Point
{
    float vert = 0.0f;
    float horz = 0.0f;
};
