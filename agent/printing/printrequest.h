#pragma once

#include <string>
#include <utility>
#include <vector>

class QPrinter;

// A job for a queue of the printing system as the user set it up in the print dialog:
// the queue (and its instance), the paper and the job options (copies, collation,
// sides, pages and whatever else the dialog put into its own option list).
struct CPrintRequest {
    using Option = std::pair<std::string, std::string>;

    std::string queue;
    std::string instance;
    std::string title;
    std::vector<Option> options;

    // From the dialog's printer after the user pressed Print.
    static CPrintRequest FromDialog(const QPrinter& printer);

    // Replaces an option of that name, or adds it.
    void Set(const std::string& name, const std::string& value);
    // The queue with its instance, as the user chose it.
    std::string Destination() const;
};
