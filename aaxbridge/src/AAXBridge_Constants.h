#pragma once
// The bridge's identity: which product it presents, which plug-in file it looks for and which
// ids it announces. One set per build (AAXBridge_BuildConfig.h comes from the CMake options).

#include "AAXBridge_BuildConfig.h"
#include "aaxkit/AAX_Types.h"

#include <cstdint>

namespace AAXBridge
{
inline constexpr const char* kProductName = AAXBRIDGE_PRODUCT_NAME;
inline constexpr const char* kPluginExtension = AAXBRIDGE_PLUGIN_EXTENSION;  // "vst3" or "vst"
inline constexpr const char* kBundleId = AAXBRIDGE_BUNDLE_ID;
inline constexpr const char* kSourceRevision = "70ae0a9";
inline constexpr const char* kBridgeVersion = "1.4.4";
inline constexpr const char* kManufacturerName = "Veltrix";
inline constexpr AAX_CTypeID kManufacturerID = AAX_FourCC("Vltx");
inline constexpr AAX_CTypeID kProductID = AAX_FourCC("SZph");
// Identity check of the loaded plug-in: its vendor text in lower case and its unique id.
inline constexpr const char* kExpectedVendor = AAXBRIDGE_EXPECTED_VENDOR;
inline constexpr std::uint32_t kExpectedUniqueID = AAXBRIDGE_EXPECTED_UNIQUE_ID;
} // namespace AAXBridge
