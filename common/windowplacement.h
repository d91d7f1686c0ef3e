#pragma once

class QWidget;

// Centres a top-level window on the primary screen's free area.
void CenterOnScreen(QWidget* window);
