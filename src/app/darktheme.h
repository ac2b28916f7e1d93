namespace aurevant {

#pragma once

// The program's one look for every standard window and message box: the main window's dark
// slate and cyan, as a Fusion palette that follows the screen's scale and any font size. Set once
// at start, once the QApplication exists and before the first window.
void applyDarkTheme();

} // namespace aurevant
