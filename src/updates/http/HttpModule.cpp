// The loadable module carrying the network stack: one entry point, everything else hidden.
#include "NetworkHttpClient.h"

extern "C" __attribute__((visibility("default"))) tovali::HttpClient* tovali_http_client_create()
{
    return tovali::makeNetworkHttpClient().release();
}
