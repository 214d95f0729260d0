#pragma once

#include "updates/HttpClient.h"

#include <memory>

namespace tovali {

// The HTTP client over Qt Network: no cache, no cookies, redirects only as the caller allows.
std::unique_ptr<HttpClient> makeNetworkHttpClient();

} // namespace tovali
