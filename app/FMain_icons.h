#pragma once
// The main window's progress images, drawn in code.

class TImageList;

/// The images' width and height in pixels.
constexpr int IconSize = 16;

/// Adds the information, warning and error images to the list, in this order.
void FillImageList(TImageList* list);
