#pragma once
// Copies of the variation library's variations for the tracks the model makes itself.

#include "BaseClasses/Phrases/GeneratorDescriptor.h"

#include <initializer_list>
#include <memory>

// A copy of the library's variation with its first parameters' constant values set; null when the library
// has none of that name.
std::unique_ptr<GeneratorDescriptor> LibraryVariation(const char* name, std::initializer_list<float> values);
