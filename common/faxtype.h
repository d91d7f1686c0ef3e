#pragma once

// Kind of page the user wants: gray pages become fax PNGs; every other value is
// uploaded as scanned (JPEG).
enum FaxType : int {
    FaxTypeGray = 1,
    FaxTypeColor = 2,
};
