// The device name that get_device_name answers: the host name, checked for UTF-8 and for content.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace pelliquart {

// The operating system's host name, at most 255 bytes, up to its first zero byte; none when it cannot be
// read.
std::optional<std::string> read_host_name();

// "unknown" stands in for a name that could not be read or is not UTF-8; a name that is empty or only white
// space fails with "Unable to determine device name"; any other name is answered as it is, untrimmed.
std::expected<std::string, std::string> device_name_from_host(std::optional<std::string> host_name);

}  // namespace pelliquart
