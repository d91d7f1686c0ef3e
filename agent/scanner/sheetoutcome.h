#pragma once

// How one sheet or preview ended. Lost: the worker stopped answering and was ended;
// Blank: the sheet of a stack was left out.
enum class SheetOutcome { Done, NoPaper, Stopped, Failed, Lost, Blank };
