#pragma once

// What a fax service call returns to the job engine.
enum ServiceResult : int {
    kServiceDone = 0,       // page accepted, or document rendered
    kServiceFailed = 14,    // EFAULT: any failure
    kServiceStopped = 125,  // ECANCELED: stopped by StopScan
};
