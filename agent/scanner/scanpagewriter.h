#pragma once

#include <opencv2/core.hpp>
#include <string>

#include "wirecodes.h"
#include "workfolder.h"

// Puts a scanned page into a new file of the scan folder: a gray job's page as PNG, a
// colour job's as JPEG, encoded into its file as it goes.
class CScanPageWriter
{
public:
    explicit CScanPageWriter(CWorkFolder folder) : m_folder(std::move(folder)) {}

    // False when the page could not be stored; no file is left then.
    bool Save(const cv::Mat& image, FaxType faxType, std::string& path) const;
    void Remove(const std::string& path) const { m_folder.Remove(path); }

private:
    const CWorkFolder m_folder;
};
