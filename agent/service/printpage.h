#pragma once

// One page of a print answer as the client keeps it. A page sent as an MTOM part is
// known by its part id (the runtime fills the fields below from its xop:Include); a page
// sent inline has no id: its bytes went to the context's inline page sink as they were
// read and are not held here.
struct PrintPage {
    unsigned char* bytes = nullptr;
    int size = 0;  // bytes of an inline page, decoded and handed on
    char* id = nullptr;
    char* type = nullptr;
    char* options = nullptr;
};
