#pragma once

class QWidget;

// The dialogs keep the sizes their designs give in dialog units, but a
// desktop font may be wider than the one those sizes were made for. Every
// label, button and check box of `window` that is narrower or lower than
// its text needs grows to it (where it stands), and the window grows to
// hold them all with `margin` to spare: the design's size is the least a
// window may be, never a reason to cut a text.
void FitToTexts(QWidget* window, int margin);
