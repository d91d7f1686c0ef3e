#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faxserviceprocess.h"
#include "recordinghost.h"
#include "tempdir.h"
#include "zemkosoap.h"

// Base of the client tests: a private settings store (XDG_CONFIG_HOME, set before the
// first settings access of the process), a local fax service and a recording host.
class ServiceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();

    // Starts the service with `options` and points the settings at it.
    void StartService(const std::vector<std::string>& options = {});
    // Writes the settings: the endpoint and, when given, the extra trusted certificate.
    static void WriteSettings(const std::string& url, const std::string& caFile = "");

    // A file of `size` pseudo-random bytes in the test's scratch folder, the folder
    // pages are uploaded from.
    std::string MakeRandomFile(const std::string& name, size_t size);

    TempDir m_files;
    TempDir m_printFolder;  // where rendered pages are written
    FaxServiceProcess m_service;
    RecordingHost m_host;
    CZemkoSoap m_soap{&m_host, {CWorkFolder::Open(m_files.Path())}, CWorkFolder::Open(m_printFolder.Path())};
};
