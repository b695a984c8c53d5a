/*
 * Declares the constant views through which code reads three licence texts.
 */
#pragma once
#include <string_view>

namespace velmora {

extern const std::string_view kCcBySa40LicenceText;
extern const std::string_view kLgpl3LicenceText;
extern const std::string_view kApache20LicenceText;

}  // namespace velmora
