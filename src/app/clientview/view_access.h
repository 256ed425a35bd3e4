#pragma once
// Who may reach the inspector page: the token every request must carry,
// since its console runs code in the client.
#include <string>
#include <string_view>

namespace bc::app {

// 32 hex digits from the system's random generator (OpenSSL); throws
// std::runtime_error when it has none to give.
std::string NewViewToken();

// Compared in time that does not depend on where they differ.
bool TokenMatches(std::string_view given, std::string_view token);

}  // namespace bc::app
