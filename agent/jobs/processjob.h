#pragma once

#include <string>

#include "scanjob.h"

// What a page's conversion still does to its sheet, as the settings stood when its
// stack began: the scan thread has already judged it not blank and straightened it.
struct CSheetSteps {
    bool darkenFaintText = false;
    // Straighten again once darkened ink shows lines that were too faint before.
    bool deskew = false;
    bool turnUpright = false;
};

// A saved page waiting for processing and upload, on behalf of its scan job. A record
// without a file only ends its job: a document feeder learns that its stack is over
// after the last page has already gone to processing.
struct CProcessJob : CScanJob {
    std::string filePath;
    int resolution = 0;
    // The scanner has no further page for this job: its upload ends the job.
    bool lastPage = false;
    CSheetSteps sheetSteps;

    bool EndsJobOnly() const { return filePath.empty(); }
};
