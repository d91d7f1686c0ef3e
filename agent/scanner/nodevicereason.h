#pragma once

#include <QStringList>

// Why a listing found no scanner, from what this user can see of the machine: one line per
// likely cause, each saying what to do, or one line saying how to look when no cause is known.
QStringList NoDeviceReasons();
