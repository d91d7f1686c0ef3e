/*
 * Runs the endpoint script under Python and builds its address from the port.
 */
#include "esclendpoint.h"

bool EsclEndpoint::Start(const std::vector<std::string>& options)
{
    return m_service.Start(PYTHON3_PROGRAM, ESCL_ENDPOINT_SCRIPT, options, m_dir.Path());
}

std::string EsclEndpoint::Url() const
{
    return "http://127.0.0.1:" + std::to_string(Port()) + "/eSCL";
}
