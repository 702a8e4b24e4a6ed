#pragma once
// Codes one room of the main window posts to the window for another to answer, so that the sender needs
// neither the receiver's header nor the main window's.

#include "CORVEX/UtilityKit/CxTypes.h"

// Posted to the main window when the plug-in bridge has rebuilt the instrument library: the preview page's
// content becomes the hosted form, a picker and a channel popup per preview instrument (the host owns the
// MIDI devices).
inline constexpr uint32 kRebuildPreviewSection = FourCC("PIrb");
