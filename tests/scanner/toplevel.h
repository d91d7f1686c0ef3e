#pragma once

class QWidget;

// The one top-level widget of that object name, or null.
QWidget* FindTopLevel(const char* objectName);
